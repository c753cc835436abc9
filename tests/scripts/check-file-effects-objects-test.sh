#!/usr/bin/env bash
# Builds each form of the table below, one at a time, into an object with the compiler and
# flags the build folder's own sources use, places it in a small build folder laid out as the
# real one (the objects under src/<folder>/CMakeFiles/<target>.dir, the libraries' archives,
# the application's executable), and sees the object check fail on it, naming the planted
# source; the folder without a plant must pass.
#
#   tests/scripts/check-file-effects-objects-test.sh BUILD [CHECK]
#     BUILD: a configured build folder (its compile_commands.json gives compiler and flags)
#     CHECK: default scripts/check-file-effects.sh
#
# Left to review, so not planted: an effect chosen by a run-time value, where the object
# links only a general call -- open flags held in a variable (::open, QFile::open), fopen or a
# std::filebuf with a mode string, a resize through a QFileDevice or QIODevice pointer (a
# virtual call), a function found with dlsym.
set -euo pipefail
build="$(cd "${1:?usage: $0 BUILD [CHECK]}" && pwd)"
check="${2:-$(dirname "$0")/../../scripts/check-file-effects.sh}"
# A fixed scratch folder in the build folder: the same sources at the same paths let the
# compiler cache answer a second run.
work="$build/file-effects-planted"
# Two runs on one build folder (ctest -j, a second shell) would remove each other's plants: a
# run waits here until the one before it is done.
exec {planting}>"$build/file-effects-planted.lock"
flock "$planting"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

# The compiler and flags of a product source that sees Qt Widgets (which includes Core), so
# a planted object is built as the product's are (the sanitizers included, in that build).
mapfile -t compile < <(perl -MJSON::PP -e '
  local $/; open(my $in, "<", $ARGV[0]) or die "$ARGV[0]: $!\n";
  my ($entry) = grep { $_->{file} =~ m{/src/} && ($_->{command} // "") =~ /QtWidgets/ } @{decode_json(<$in>)};
  die "no product source with Qt Widgets in $ARGV[0]\n" unless $entry;
  my @words = split " ", $entry->{command};
  my @kept;
  while (defined(my $word = shift @words)) {
    if ($word =~ /^-(?:o|c|MT|MF)$/) { shift @words; next; }
    next if $word =~ /^-(?:MD|MMD|Werror)$/;
    push @kept, $word;
  }
  print "$_\n" for @kept, "-w";
' "$build/compile_commands.json")
if command -v ccache >/dev/null 2>&1; then compile=(ccache "${compile[@]}"); fi

# The sources that pass: the places that may link a primitive, the listed process start, and
# look-alikes an object check must tell apart from a file effect.
clean() {
  cat <<'TABLE'
=== the platform layer | src/platform/FileOps.cpp
#include "platform/FileEffects.h"
#include <sys/syscall.h>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <QFile>
#include <QSaveFile>
int dropOwn(const char *name) { return ::unlink(name); }
long swap(const char *from, const char *to) { return ::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 2); }
int cut(int fd) { return ::ftruncate(fd, 0); }
bool save(const QString &path) { QSaveFile file(path); return file.open(QIODevice::WriteOnly) && file.commit(); }
bool drop(const QString &path) { return QFile::remove(path); }
=== the removal gate | src/core/files/RemovalGate.cpp
#include "platform/FileEffects.h"
#include "platform/Trash.h"
#include <cstdio>
using namespace vellomar;
platform::Status act(const QString &from, const QString &to) { return platform::moveFile(from, to); }
platform::Status away(const QString &path) { return platform::removeRegularFile(path); }
void trash(const platform::Trash &bin, const QString &path) { (void)bin.moveToTrash(path); }
int late(const char *path) { return std::remove(path); }
=== the gate's journal | src/core/files/GateJournal.cpp
#include <cstdio>
int settle(const char *from, const char *to) { return std::rename(from, to); }
=== the Quarantine store | src/core/quarantine/QuarantineStoreBatch.cpp
#include "platform/FileEffects.h"
#include <QDir>
using namespace vellomar;
platform::Status sweep(const QString &folder) { return platform::removeTree(folder); }
bool emptyFolder(const QString &folder) { return QDir().rmdir(folder); }
=== the listed process start | src/notifications/MacPermissionPane.cpp
#include <QProcess>
bool launch(const QString &program, const QStringList &arguments) { return QProcess::startDetached(program, arguments); }
=== look-alikes | src/utilities/Clean.cpp
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
namespace look {
struct Catalog { bool remove(int id); bool rename(int id, const QString &name); static int system(); };
int unlinkEntry(const char *name);
int remove(const char *name);
}
bool tidy(look::Catalog &catalog, std::vector<int> &values, QList<QString> &names)
{
    values.erase(std::remove(values.begin(), values.end(), 0), values.end());
    names.removeAll(QString());
    return catalog.remove(1) && catalog.rename(2, QStringLiteral("x")) && look::Catalog::system() > 0
        && look::unlinkEntry("x") == 0 && look::remove("x") == 0;
}
bool read(const QString &path, const std::string &name)
{
    QFile file(path);
    std::ifstream in(name);
    return file.open(QIODevice::ReadOnly) && in.good() && QDir(path).exists() && QDir().mkpath(path);
}
bool scratch() { QTemporaryDir own; return own.isValid(); }
QString home() { return QProcessEnvironment::systemEnvironment().value(QStringLiteral("HOME")); }
bool present(const std::filesystem::path &path) { return std::filesystem::exists(path) && std::filesystem::create_directories(path); }
ssize_t list(int fd, void *buffer, size_t size) { return ::getdents64(fd, buffer, size); }
int peek(const char *name) { return ::open(name, O_RDONLY | O_CLOEXEC); }
=== the application | src/app/main.cpp
#include <QString>
int main() { return QString().isEmpty() ? 0 : 1; }
TABLE
}

# The table: "=== <what> | <source it is built from>", then the source. A plant at a clean
# source's path replaces it.
plants() {
  cat <<'TABLE'
=== QDir::home().remove(name) | src/utilities/Planted.cpp
#include <QDir>
void planted(const QString &name) { QDir::home().remove(name); }
=== QDir(folder).remove(name) | src/utilities/Planted.cpp
#include <QDir>
void planted(const QString &folder, const QString &name) { QDir(folder).remove(name); }
=== remove of a QDir held in auto | src/utilities/Planted.cpp
#include <QDir>
bool planted(const QString &name) { auto home = QDir::home(); return home.remove(name); }
=== remove() through a QFile pointer | src/utilities/Planted.cpp
#include <QFile>
bool planted(QFile *file) { return file->remove(); }
=== rmdir of a named QDir | src/utilities/Planted.cpp
#include <QDir>
bool planted(const QString &folder) { QDir dir(folder); return dir.rmdir(QStringLiteral("x")); }
=== QDir::rmpath | src/utilities/Planted.cpp
#include <QDir>
bool planted(const QString &path) { return QDir().rmpath(path); }
=== QDir::rename | src/utilities/Planted.cpp
#include <QDir>
bool planted(const QString &from, const QString &to) { return QDir().rename(from, to); }
=== QDir::removeRecursively | src/utilities/Planted.cpp
#include <QDir>
bool planted(const QString &path) { return QDir(path).removeRecursively(); }
=== QFile(path).rename(target) | src/utilities/Planted.cpp
#include <QFile>
bool planted(const QString &path, const QString &target) { return QFile(path).rename(target); }
=== QFile::remove | src/utilities/Planted.cpp
#include <QFile>
bool planted(const QString &path) { return QFile::remove(path); }
=== remove() of a QFile | src/utilities/Planted.cpp
#include <QFile>
struct Download { QFile file; };
bool planted(Download *download) { return download->file.remove(); }
=== QFile::copy | src/utilities/Planted.cpp
#include <QFile>
bool planted(const QString &from, const QString &to) { return QFile::copy(from, to); }
=== QFile::moveToTrash | src/utilities/Planted.cpp
#include <QFile>
bool planted(const QString &path) { return QFile::moveToTrash(path); }
=== QFile::resize | src/utilities/Planted.cpp
#include <QFile>
bool planted(const QString &path) { return QFile::resize(path, 0); }
=== resize of an open QFile | src/utilities/Planted.cpp
#include <QFile>
bool planted(const QString &path) { QFile file(path); return file.open(QIODevice::ReadWrite) && file.resize(0); }
=== rename of a QTemporaryFile | src/utilities/Planted.cpp
#include <QTemporaryFile>
bool planted(const QString &target) { QTemporaryFile temporary; return temporary.open() && temporary.rename(target); }
=== QSaveFile | src/utilities/Planted.cpp
#include <QSaveFile>
bool planted(const QString &path) { QSaveFile file(path); return file.open(QIODevice::WriteOnly) && file.commit(); }
=== QFileSystemModel::remove | src/utilities/Planted.cpp
#include <QFileSystemModel>
bool planted(QFileSystemModel &model, const QModelIndex &index) { return model.remove(index); }
=== an unqualified remove(path) | src/utilities/Planted.cpp
#include <cstdio>
bool planted(const char *path) { if (remove(path) != 0) return false; return true; }
=== std::remove of a path | src/utilities/Planted.cpp
#include <cstdio>
int planted(const char *path) { return std::remove(path); }
=== ::unlink | src/utilities/Planted.cpp
#include <unistd.h>
int planted(const char *path) { return ::unlink(path); }
=== unlinkat | src/utilities/Planted.cpp
#include <fcntl.h>
#include <unistd.h>
int planted(int fd, const char *name) { return unlinkat(fd, name, AT_REMOVEDIR); }
=== std::rename | src/utilities/Planted.cpp
#include <cstdio>
int planted(const char *from, const char *to) { return std::rename(from, to); }
=== renameat2 exchanging two files | src/utilities/Planted.cpp
#include <cstdio>
#include <fcntl.h>
int planted(int fd, const char *from, const char *to) { return renameat2(fd, from, fd, to, RENAME_EXCHANGE); }
=== rmdir | src/utilities/Planted.cpp
#include <unistd.h>
int planted(const char *path) { return ::rmdir(path); }
=== truncate64 | src/utilities/Planted.cpp
#include <unistd.h>
int planted(const char *path) { return truncate64(path, 0); }
=== ftruncate | src/utilities/Planted.cpp
#include <unistd.h>
int planted(int fd) { return ::ftruncate(fd, 0); }
=== fallocate punching a hole | src/utilities/Planted.cpp
#include <fcntl.h>
int planted(int fd) { return fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, 1 << 20); }
=== creat | src/utilities/Planted.cpp
#include <fcntl.h>
int planted(const char *path) { return creat(path, 0644); }
=== syscall(SYS_unlink) | src/utilities/Planted.cpp
#include <sys/syscall.h>
#include <unistd.h>
long planted(const char *path) { return syscall(SYS_unlink, path); }
=== std::filesystem::remove_all | src/utilities/Planted.cpp
#include <filesystem>
std::uintmax_t planted(const std::filesystem::path &path) { return std::filesystem::remove_all(path); }
=== a namespace alias of std::filesystem | src/utilities/Planted.cpp
#include <filesystem>
namespace fs = std::filesystem;
bool planted(const fs::path &path) { return fs::remove(path); }
=== a using declaration of std::filesystem::rename | src/utilities/Planted.cpp
#include <filesystem>
using std::filesystem::rename;
void planted(const std::filesystem::path &from, const std::filesystem::path &to) { rename(from, to); }
=== using namespace std::filesystem, then copy_file | src/utilities/Planted.cpp
#include <filesystem>
using namespace std::filesystem;
bool planted(const path &from, const path &to) { return copy_file(from, to, copy_options::overwrite_existing); }
=== std::filesystem::copy | src/utilities/Planted.cpp
#include <filesystem>
void planted(const std::filesystem::path &from, const std::filesystem::path &to) { std::filesystem::copy(from, to); }
=== std::filesystem::resize_file | src/utilities/Planted.cpp
#include <filesystem>
void planted(const std::filesystem::path &path) { std::filesystem::resize_file(path, 0); }
=== std::ofstream | src/utilities/Planted.cpp
#include <fstream>
bool planted(const char *name) { std::ofstream out(name); return out.good(); }
=== std::basic_ofstream | src/utilities/Planted.cpp
#include <fstream>
bool planted(const char *name) { std::basic_ofstream<char> out(name, std::ios::out | std::ios::trunc); return out.good(); }
=== std::wofstream | src/utilities/Planted.cpp
#include <fstream>
bool planted(const char *name) { std::wofstream out(name); return out.good(); }
=== std::fstream | src/utilities/Planted.cpp
#include <fstream>
bool planted(const char *name) { std::fstream out(name, std::ios::in | std::ios::out); return out.good(); }
=== a macro | src/utilities/Planted.cpp
#include <unistd.h>
#define DROP(path) ::unlink(path)
int planted(const char *path) { return DROP(path); }
=== a function pointer | src/utilities/Planted.cpp
#include <unistd.h>
int (*volatile drop)(const char *) = &::unlink;
int planted(const char *path) { return drop(path); }
=== a lambda handed on | src/utilities/Planted.cpp
#include <QFile>
#include <functional>
std::function<bool(const QString &)> planted() { return [](const QString &path) { return QFile::remove(path); }; }
=== a template | src/utilities/Planted.cpp
#include <cstdio>
template <typename Path> int drop(const Path &path) { return std::remove(path); }
int planted(const char *path) { return drop(path); }
=== an .inl file | src/utilities/Planted.cpp
#include "Planted.inl"
int planted(const char *path) { return dropInl(path); }
=== an inline function in a header | src/utilities/Planted.cpp
#include "Planted.h"
int planted(const char *path) { return dropHeader(path); }
=== QProcess::execute("rm", …) | src/utilities/Planted.cpp
#include <QProcess>
int planted(const QString &path) { return QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), path}); }
=== a QProcess started | src/settings/Planted.cpp
#include <QProcess>
void planted(QProcess &process) { process.start(QStringLiteral("rm"), {QStringLiteral("x")}); }
=== a QProcess made | src/settings/updates/Planted.cpp
#include <QProcess>
#include <memory>
std::unique_ptr<QProcess> planted() { return std::make_unique<QProcess>(); }
=== std::system | src/utilities/Planted.cpp
#include <cstdlib>
int planted(const char *command) { return std::system(command); }
=== popen | src/utilities/Planted.cpp
#include <cstdio>
FILE *planted(const char *command) { return popen(command, "r"); }
=== execvp | src/utilities/Planted.cpp
#include <unistd.h>
int planted(char *const arguments[]) { return execvp(arguments[0], arguments); }
=== execl | src/utilities/Planted.cpp
#include <unistd.h>
int planted(const char *path) { return execl("/bin/rm", "rm", path, static_cast<char *>(nullptr)); }
=== posix_spawnp | src/utilities/Planted.cpp
#include <spawn.h>
int planted(pid_t *pid, char *const arguments[], char *const environment[]) { return posix_spawnp(pid, arguments[0], nullptr, nullptr, arguments, environment); }
=== fork | src/utilities/Planted.cpp
#include <unistd.h>
pid_t planted() { return fork(); }
=== a process start in the platform layer | src/platform/Planted.cpp
#include <QProcess>
bool planted(const QString &program) { return QProcess::startDetached(program, {}); }
=== a process start in the removal gate | src/core/files/RemovalGate.cpp
#include <cstdlib>
int planted(const char *command) { return std::system(command); }
=== a process start in the application's executable | src/app/main.cpp
#include <cstdlib>
int main() { return std::system("true"); }
=== a file primitive in the application's executable | src/app/main.cpp
#include <cstdio>
int main(int, char **arguments) { return std::remove(arguments[1]); }
=== a file primitive beside the gate | src/core/files/QuarantineManifest.cpp
#include <QFile>
bool planted(const QString &path) { return QFile::remove(path); }
=== a file primitive in a library's subfolder | src/compress/screens/Planted.cpp
#include <unistd.h>
int planted(const char *path) { return ::unlink(path); }
=== a platform effect outside the gate and the store | src/state/Planted.cpp
#include "platform/FileEffects.h"
vellomar::platform::Status planted(const QString &path) { return vellomar::platform::removeTree(path); }
=== a platform effect, unqualified | src/state/Planted.cpp
#include "platform/FileEffects.h"
using namespace vellomar::platform;
Status planted(const QString &from, const QString &to) { return moveFile(from, to); }
=== a platform effect beside the gate | src/core/files/FolderAccess.cpp
#include "platform/FileEffects.h"
vellomar::platform::Status planted(const QString &from, const QString &to) { return vellomar::platform::copyFile(from, to); }
=== the Trash's own move outside the gate | src/state/Planted.cpp
#include "platform/Trash.h"
bool planted(const QString &path) { return vellomar::platform::Trash::userTrash().moveToTrash(path).ok(); }
TABLE
}

# Sources a planted source includes, beside it.
cat >"$work/Planted.inl" <<'CPP'
#include <unistd.h>
inline int dropInl(const char *path) { return ::unlink(path); }
CPP
cat >"$work/Planted.h" <<'CPP'
#include <QFile>
inline int dropHeader(const char *path) { return QFile::remove(QString::fromLocal8Bit(path)) ? 0 : -1; }
CPP

# Splits a table into numbered sources: $1/N.what, $1/N.path and $1/N.cpp.
split_table() {
  local into="$1" n=-1 line
  mkdir -p "$into"
  while IFS= read -r line; do
    if [[ "$line" =~ ^===\ (.*)\ \|\ (.*)$ ]]; then
      n=$((n + 1))
      printf '%s\n' "${BASH_REMATCH[1]}" >"$into/$n.what"
      printf '%s\n' "${BASH_REMATCH[2]}" >"$into/$n.path"
      : >"$into/$n.cpp"
    else
      printf '%s\n' "$line" >>"$into/$n.cpp"
    fi
  done
  cp "$work/Planted.inl" "$work/Planted.h" "$into/"
}
clean | split_table "$work/clean"
plants | split_table "$work/plants"

# Four compilers at a time: the machine is shared.
export COMPILE_WORK="$work"
printf '%s\0' "$work"/clean/*.cpp "$work"/plants/*.cpp |
  xargs -0 -P 4 -I{} sh -c '"$@" -c "$0" -o "${0%.cpp}.o" || { echo "could not build $0" >&2; exit 255; }' {} "${compile[@]}"

# Where CMake puts the object of source $1: its folder's library is vellomar_<folder>, except
# the application's main, which the executable "vellomar" is built from. Sets folder, target.
place_of() {
  folder="${1%/*}"
  if [[ "$1" == src/app/main.cpp ]]; then target=vellomar; else target="vellomar_${folder#src/}" target="${target//\//_}"; fi
}

# Places object $2 of source $3 in build folder $1 and links it into its target.
place() {
  local at="$1" object="$2" path="$3" folder target
  place_of "$path"
  mkdir -p "$at/$folder/CMakeFiles/$target.dir"
  cp "$object" "$at/$folder/CMakeFiles/$target.dir/${path##*/}.o"
  if [[ "$target" == vellomar ]]; then
    : >"$at/$folder/vellomar"
  else
    # Replaces the member of that name, as a rebuilt library would.
    ar rc "$at/$folder/lib$target.a" "$at/$folder/CMakeFiles/$target.dir/${path##*/}.o"
  fi
}

clean_build="$work/build-clean"
for source in "$work"/clean/*.cpp; do
  read -r path <"${source%.cpp}.path"
  place "$clean_build" "${source%.cpp}.o" "$path"
done

failures=0
if ! output="$(bash "$check" --objects "$clean_build" 2>&1)"; then
  echo "FAIL: the clean build folder does not pass:" >&2
  echo "$output" >&2
  failures=$((failures + 1))
fi

# A library that is not built yet must not pass as checked: one compiled but not archived,
# and one configured (its code generators' folder is there) but not compiled at all.
cp -a "$clean_build" "$work/build-half"
rm "$work/build-half/src/utilities/libvellomar_utilities.a"
mkdir -p "$work/build-half/src/ui/CMakeFiles/vellomar_ui_autogen.dir"
status=0
output="$(bash "$check" --objects "$work/build-half" 2>&1)" || status=$?
if [[ $status -ne 2 ]] || ! grep -q "^Not built.*src/utilities/vellomar_utilities$" <<<"$output" \
    || ! grep -q "^Not built.*src/ui/vellomar_ui$" <<<"$output"; then
  echo "FAIL: a library not built passed (exit $status):" >&2
  echo "$output" >&2
  failures=$((failures + 1))
fi

planted=0
for source in "$work"/plants/*.cpp; do
  read -r what <"${source%.cpp}.what"
  read -r path <"${source%.cpp}.path"
  tree="$work/build-plant"
  cp -a "$clean_build" "$tree"
  place "$tree" "${source%.cpp}.o" "$path"
  status=0
  output="$(bash "$check" --objects "$tree" 2>&1)" || status=$?
  if [[ $status -ne 1 ]] || ! grep -qF "File effect outside its place: $path " <<<"$output"; then
    echo "FAIL: planted $what in $path: the check exited $status without naming it:" >&2
    echo "$output" >&2
    failures=$((failures + 1))
  fi
  rm -rf "$tree"
  planted=$((planted + 1))
done

# A unity batch: one object built from a generated source that includes several files, named
# by absolute path under the tree the build was configured from. It may link what every file
# in it may, and no more: a batch of two of the gate's files passes, the gate with a file
# beside it that calls a platform effect is refused, naming that file.
source_of() { # the numbered source of table $1 whose description is $2
  grep -lxF "$2" "$work/$1"/*.what | sed 's/\.what$/.cpp/'
}
batch_tree() { # $1: the tree; the rest: "table|description|path" of each file in the batch
  local tree="$1" sources="$work/batch-sources" entry table what path object folder target
  shift
  cp -a "$clean_build" "$tree"
  rm -rf "$sources"
  printf 'CMAKE_HOME_DIRECTORY:INTERNAL=%s\n' "$sources" >"$tree/CMakeCache.txt"
  folder=src/core/files target=vellomar_files
  mkdir -p "$tree/$folder/CMakeFiles/$target.dir/Unity"
  local batch="$tree/$folder/CMakeFiles/$target.dir/Unity/unity_0_cxx.cxx"
  echo '/* generated by CMake */' >"$batch"
  for entry in "$@"; do
    IFS='|' read -r table what path <<<"$entry"
    mkdir -p "$sources/${path%/*}"
    cp "$(source_of "$table" "$what")" "$sources/$path"
    cp "$work/Planted.inl" "$work/Planted.h" "$sources/${path%/*}/"
    printf '\n#include "%s"\n' "$sources/$path" >>"$batch"
  done
  "${compile[@]}" -c -x c++ "$batch" -o "$batch.o"
  ar rc "$tree/$folder/lib$target.a" "$batch.o"
}
batch_tree "$work/build-batch-clean" "clean|the removal gate|src/core/files/RemovalGate.cpp" \
  "clean|the Quarantine store|src/core/files/RemovalGateSweep.cpp"
if ! output="$(bash "$check" --objects "$work/build-batch-clean" 2>&1)"; then
  echo "FAIL: a batch of two of the gate's files does not pass:" >&2
  echo "$output" >&2
  failures=$((failures + 1))
fi
batch_tree "$work/build-batch-plant" "clean|the removal gate|src/core/files/RemovalGate.cpp" \
  "plants|a platform effect beside the gate|src/core/files/FolderAccess.cpp"
status=0
output="$(bash "$check" --objects "$work/build-batch-plant" 2>&1)" || status=$?
if [[ $status -ne 1 ]] || ! grep -qF "File effect outside its place: src/core/files/FolderAccess.cpp calls" <<<"$output"; then
  echo "FAIL: a batch holding a platform effect beside the gate passed or was not named (exit $status):" >&2
  echo "$output" >&2
  failures=$((failures + 1))
fi
planted=$((planted + 1))

echo "$planted planted forms, $failures failures"
[[ $failures -eq 0 && $planted -gt 0 ]]
