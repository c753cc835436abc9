#!/usr/bin/env bash
# Plants each form of the table below, one at a time, in a small tree that passes the file
# effects check, and sees the check fail on it, naming the planted line; the tree without a
# plant must pass. Every planted line says "planted", so the report is known to point at it.
#
#   tests/scripts/check-file-effects-test.sh [CHECK]   (default: scripts/check-file-effects.sh)
set -euo pipefail
check="${1:-$(dirname "$0")/../../scripts/check-file-effects.sh}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A tree that passes: what the platform, the gate and the store may do, and the look-alikes
# the check must tell apart from a file effect.
make_clean_tree() {
  local root="$1"
  mkdir -p "$root/src/platform" "$root/src/core/files" "$root/src/core/quarantine" "$root/src/state"
  cat >"$root/src/platform/FileOps.cpp" <<'CPP'
#include "platform/FileEffects.h"
Status removeRegularFile(const QString &path) { return ::unlink(encoded(path).constData()) == 0 ? Status{} : fail(); }
CPP
  cat >"$root/src/core/files/RemovalGate.cpp" <<'CPP'
#include "platform/FileEffects.h"
Status RemovalGate::act(const QString &from, const QString &to, const platform::Trash &trash)
{
    (void)trash.moveToTrash(from);
    (void)platform::writeFileAtomically(notePath(), note());
    return platform::moveFile(from, to);
}
CPP
  cat >"$root/src/core/quarantine/QuarantineStoreBatch.cpp" <<'CPP'
#include "platform/FileEffects.h"
void QuarantineStore::sweep(const QString &folder) { (void)platform::removeTree(folder); }
CPP
  cat >"$root/src/state/Clean.cpp" <<'CPP'
#include "platform/OwnFiles.h"
#include <algorithm>
constexpr int64_t kMost = 100'000;
// QFile::remove(path) and ::unlink(path) in a comment are no calls.
/* nor is std::filesystem::remove_all(path)
   in a block comment */
static FileRuleAction rename(QString pattern);
FileRuleAction FileRuleAction::rename(QString pattern) { return action(FileRuleActionKind::rename, pattern); }
void Clean::run(core::RemovalGate &gate, const Request &request, const QString &target, QHash<QString, int> &entries)
{
    (void)gate.copy(request, target);
    (void)gate.move(request, target);
    settle(m_gate->moveToTrash(request, m_trash, m_stop));
    entries.remove(target);
    QString path = target;
    path.truncate(0);
    m_collaborators.statusItem->remove();
    m_values.erase(std::remove(m_values.begin(), m_values.end(), 0), m_values.end());
    qWarning("Could not rename(%s)", "x");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QFile capture(target);
    capture.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    QFile log(target);
    log.open(QIODevice::WriteOnly
             | QIODevice::Append);
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const int readOnly = ::open(name, O_RDONLY | O_CLOEXEC);
    (void)platform::writeFileAtomically(statePath(), bytes); // file-effect: Vellomar's own state file
    // file-effect: a path the user chose in a save panel
    (void)platform::writeJsonFile(
        target, document);
    // file-effect: "Export rules…" writes where the user chose in the save panel
    const platform::Status exported =
        platform::writeFileAtomically(target, bytes);
    if (const auto own = platform::recordOwnFile(target))
        (void)platform::removeOwnFile(*own);
}
CPP
}

# The table: "=== <what> | <file it is planted in>", then the lines planted there.
plants() {
  cat <<'TABLE'
=== QDir::remove(name) | src/utilities/Planted.cpp
void f(const QString &folder, const QString &name) { QDir(folder).remove(name); } // planted
=== QDir::remove on a named QDir | src/utilities/Planted.cpp
QDir dir(folder);
dir.remove(name); // planted
=== QDir::rmdir | src/utilities/Planted.cpp
QDir().rmdir(path); // planted
=== rmdir | src/utilities/Planted.cpp
::rmdir(path.constData()); // planted
=== ::unlink | src/utilities/Planted.cpp
(void)::unlink(path.constData()); // planted
=== unlink | src/utilities/Planted.cpp
if (unlink(path.constData()) != 0) // planted
    return;
=== unlinkat | src/utilities/Planted.cpp
return unlinkat(fd, name, 0) == 0; // planted
=== std::rename | src/utilities/Planted.cpp
std::rename(from, to); // planted
=== rename | src/utilities/Planted.cpp
    rename(from, to); // planted
=== ::renameat | src/utilities/Planted.cpp
(void)::renameat(fd, from, fd, to); // planted
=== renameat2 | src/utilities/Planted.cpp
const int done = renameat2(fd, from, fd, to, RENAME_EXCHANGE); // planted
=== std::filesystem::remove_all | src/utilities/Planted.cpp
std::filesystem::remove_all(path); // planted
=== std::filesystem::remove | src/utilities/Planted.cpp
std::filesystem::remove(path); // planted
=== std::filesystem::rename | src/utilities/Planted.cpp
std::filesystem::rename(from, to); // planted
=== std::filesystem::copy_file over an existing file | src/utilities/Planted.cpp
std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing); // planted
=== std::filesystem::copy | src/utilities/Planted.cpp
std::filesystem::copy(from, to); // planted
=== a namespace alias of std::filesystem | src/utilities/Planted.cpp
namespace fs = std::filesystem;
void f(const fs::path &p) { fs::remove(p); } // planted
=== std::remove of a path | src/utilities/Planted.cpp
std::remove(path.c_str()); // planted
=== QSaveFile | src/utilities/Planted.cpp
QSaveFile file(path); // planted
=== QFile::copy | src/utilities/Planted.cpp
if (!QFile::copy(source, copy)) // planted
    return;
=== QFile::remove | src/utilities/Planted.cpp
QFile::remove(path); // planted
=== QFile::rename | src/utilities/Planted.cpp
QFile::rename(from, to); // planted
=== QFile::moveToTrash | src/utilities/Planted.cpp
QFile::moveToTrash(path); // planted
=== remove() of a QFile | src/utilities/Planted.cpp
QFile file(path);
file.remove(); // planted
=== remove() of a QFile reached through a pointer | src/utilities/Planted.cpp
struct Download { QFile file; };
void f(Download *download) { download->file.remove(); } // planted
=== rename of a QTemporaryFile | src/utilities/Planted.cpp
QTemporaryFile temporary;
temporary.rename(target); // planted
=== removeRecursively | src/utilities/Planted.cpp
QDir(path).removeRecursively(); // planted
=== QFile::open with WriteOnly over an existing file | src/utilities/Planted.cpp
QFile file(path);
if (!file.open(QIODevice::WriteOnly)) // planted
    return;
=== QFile::open with ReadWrite | src/utilities/Planted.cpp
QFile file(path);
file.open(QIODevice::ReadWrite); // planted
=== QFile::open with Truncate across lines | src/utilities/Planted.cpp
QFile file(path);
file.open(QIODevice::WriteOnly // planted
          | QIODevice::Truncate);
=== QFile::open with Truncate beside Append | src/utilities/Planted.cpp
QFile file(path);
file.open(QIODevice::Append | QIODevice::Truncate); // planted
=== ::open with O_TRUNC | src/utilities/Planted.cpp
const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644); // planted
=== ::open with O_WRONLY over an existing file | src/utilities/Planted.cpp
const int fd = ::open(name, O_WRONLY | O_CLOEXEC); // planted
=== fopen for writing | src/utilities/Planted.cpp
FILE *out = std::fopen(name, "w"); // planted
=== std::ofstream | src/utilities/Planted.cpp
std::ofstream out(name); // planted
=== writeFileAtomically without a reason | src/stability/Planted.cpp
(void)platform::writeFileAtomically(path, bytes); // planted
=== writeJsonFile with an empty reason | src/stability/Planted.cpp
// file-effect:
(void)platform::writeJsonFile(path, document); // planted
=== an atomic write under another call's reason | src/stability/Planted.cpp
// file-effect: Vellomar's own state file
(void)platform::writeFileAtomically(statePath(), bytes);
(void)platform::writeFileAtomically(path, bytes); // planted
=== a reason on a raw primitive | src/stability/Planted.cpp
(void)::unlink(path.constData()); // file-effect: Vellomar's own scratch (planted)
=== platform/FileEffects.h outside the gate and the store | src/compress/Planted.cpp
#include "platform/FileEffects.h" // planted
=== platform::removeTree outside the gate and the store | src/state/Planted.cpp
(void)platform::removeTree(path); // planted
=== platform::moveFile outside the gate and the store | src/state/Planted.cpp
const Status moved = platform::moveFile(from, to); // planted
=== platform::moveFile in a file beside the gate | src/core/files/FolderAccess.cpp
const Status moved = platform::moveFile(from, to); // planted
=== platform::removeRegularFile, unqualified | src/state/Planted.cpp
using namespace vellomar::platform;
(void)removeRegularFile(path); // planted
=== the Trash's own move outside the gate | src/state/Planted.cpp
(void)platform::Trash::userTrash().moveToTrash(path); // planted
=== the Trash's removal on a named Trash | src/state/Planted.cpp
void f(const platform::Trash &trash, const platform::Trash::Entry &entry) { (void)trash.removeEntry(entry); } // planted
=== a raw primitive in the removal gate | src/core/files/RemovalGate.cpp
void RemovalGate::late(const QString &path) { ::unlink(path.constData()); } // planted
=== a raw primitive in the Quarantine store | src/core/quarantine/QuarantineStore.cpp
QFile::remove(path); // planted
=== a raw primitive after a digit separator | src/utilities/Planted.cpp
constexpr int kMany = 100'000;
void f() { ::unlink(name); } // planted
=== a raw primitive in a header | src/utilities/Planted.h
inline void drop(const char *name) { ::unlink(name); } // planted
TABLE
}

failures=0
clean="$work/clean"
make_clean_tree "$clean"
if ! output="$(bash "$check" "$clean" 2>&1)"; then
  echo "FAIL: the clean tree does not pass:" >&2
  echo "$output" >&2
  failures=$((failures + 1))
fi

planted=0
plant_one() {
  local what="$1" file="$2" body="$3" tree="$work/plant-$planted"
  cp -a "$clean" "$tree"
  mkdir -p "$(dirname "$tree/$file")"
  printf '%s\n' "$body" >>"$tree/$file"
  local status=0
  output="$(bash "$check" "$tree" 2>&1)" || status=$?
  if [[ $status -ne 1 ]] || ! grep -q "^Direct file effect outside the removal gate: $file:[0-9]*:.*planted" <<<"$output"; then
    echo "FAIL: planted $what in $file: the check exited $status without naming the planted line:" >&2
    echo "$output" >&2
    failures=$((failures + 1))
  fi
  rm -rf "$tree"
  planted=$((planted + 1))
}

what="" file="" body=""
while IFS= read -r line; do
  if [[ "$line" =~ ^===\ (.*)\ \|\ (.*)$ ]]; then
    [[ -n "$what" ]] && plant_one "$what" "$file" "$body"
    what="${BASH_REMATCH[1]}" file="${BASH_REMATCH[2]}" body=""
  else
    body+="${body:+$'\n'}$line"
  fi
done < <(plants)
[[ -n "$what" ]] && plant_one "$what" "$file" "$body"

echo "$planted planted forms, $failures failures"
[[ $failures -eq 0 && $planted -gt 0 ]]
