#!/usr/bin/env bash
# Fails when code outside the platform layer can move, copy over, trash or delete a file other
# than through the platform's own functions, or when code other than the removal gate and the
# Quarantine store reaches those functions. Every such effect on a user's file goes through
# core::RemovalGate, which checks the file just before it leaves; Vellomar's own scratch,
# staging and download files go through platform/OwnFiles.h, which acts on a path only while it
# still holds the file Vellomar made.
#
#   scripts/check-file-effects.sh [ROOT]             the quick pass over the text of ROOT/src
#                                                    (default: this repository)
#   scripts/check-file-effects.sh --objects BUILD    what the product's objects in the build
#                                                    folder BUILD link (run after the build)
#
# The objects decide: a name can be spelt in many ways (an alias, a `using` declaration, a
# macro, a function pointer, an included .inl file, a system call by number), but the object
# built from it links the primitive all the same. The quick pass reads the text and also
# judges what an object cannot show (see below).
#
# --objects lists, with `nm -A -C --undefined-only`, the symbols each object of each product
# library (the archives lib*.a under BUILD/src) and of each executable (its objects) links,
# names each object by the source it was built from, and allows
#   - a file primitive -- unlink*, rename*, remove, rmdir, truncate*, ftruncate*, fallocate*,
#     creat, syscall (any system call, by number), QFile's remove, rename, moveToTrash, resize
#     and copy, QDir's remove, rmdir, rmpath, removeRecursively and rename, a QTemporaryFile's
#     rename, QFileSystemModel's remove and rmdir, QSaveFile, std::filesystem's removals,
#     renames, copies and resize, a std::ofstream or std::fstream -- only in objects built from
#     src/platform/, core/files/RemovalGate*, core/files/GateJournal* and core/quarantine/;
#   - the platform's own moves, copies and removals (platform/FileEffects.h) and the Trash's
#     only in the removal gate and the Quarantine store;
#   - a process start -- QProcess, system, popen, exec*, posix_spawn*, fork -- only in the
#     files listed below with their reason.
# Names are matched whole, so what a sanitized build adds (__asan_*, __ubsan_* calls) or a
# look-alike of the product's own (a Catalog::remove, QProcessEnvironment) is no match.
# Test and benchmark objects (BUILD/tests, BUILD/bench) are not the product and are not
# checked: tests make and delete their own fixtures freely, and their helpers
# (tests/support/) inject faults into the platform layer on purpose.
# What an object cannot show stays with the quick pass and with review: an effect chosen by a
# run-time value (open flags or an fopen mode held in a variable, a std::filebuf opened with
# a mode, a resize through a QFileDevice pointer, a function found with dlsym).
#
# The quick pass, outside src/platform/:
#   - no raw primitive at all (unlink, rename, rmdir, QFile::remove, QSaveFile, std::filesystem,
#     a QFile or a descriptor opened for writing without NewOnly/O_EXCL or Append, …);
#   - platform/FileEffects.h, the platform's move, copy and removal functions and the Trash's
#     effects only in the privileged files below;
#   - the platform's atomic writes (which replace whatever the path holds) only in the
#     privileged files, or where the call gives its reason: "// file-effect: <reason>", on a
#     line of its statement up to the call or alone on the line above the statement. Only for
#     Vellomar's own state files and for a path the user chose in a save panel.
set -euo pipefail

if [[ "${1:-}" == --objects ]]; then
  build="${2:-}"
  if [[ -z "$build" || ! -d "$build/src" ]]; then
    echo "usage: $0 --objects BUILD: BUILD must be a build folder holding src/ (build it first)" >&2
    exit 2
  fi
  export CHECK_BUILD="$build"
  exec perl -e "$(cat <<'PERL'
use strict;
use warnings;
use File::Find;

my $build = $ENV{CHECK_BUILD};
$build =~ s{/+$}{};

# Where a file primitive may be linked: the platform layer, the removal gate with its journal,
# and the Quarantine store.
my $primitivePlaces = qr{^src/(?:platform/|core/files/(?:RemovalGate|GateJournal)[^/]*$|core/quarantine/)};
# Where the platform's own moves, copies and removals and the Trash's may be linked.
my $effectPlaces = qr{^src/(?:platform/|core/files/RemovalGate[^/]*$|core/quarantine/(?:QuarantineStore[A-Za-z]*|QuarantineIntent)\.)};
# The files that may start a process, each with its reason.
my %processStarters = (
    'src/notifications/MacPermissionPane.cpp' =>
        "opens the desktop's own settings panel for a permission the user asked to grant",
);

# What each symbol is, when it is one of the checked kinds.
sub kindOf {
    my ($symbol) = @_;
    return 'process' if $symbol =~ /^(?:system|popen|exec[lv][lpe]*|execveat|fexecve|posix_spawnp?|fork|vfork)$/
                     || $symbol =~ /\bQProcess\b/;
    return 'effect' if $symbol =~ /^vellomar::platform::(?:moveFile|copyFile|putBackAside|removeMoveLeftovers|removeRegularFile|removeTree|removeTreeAt|Trash::moveToTrash|Trash::removeEntry|Trash::removeClaimedRecord)\(/;
    return 'primitive'
        if $symbol =~ /^(?:unlink\w*|rename\w*|remove|rmdir|truncate\w*|ftruncate\w*|fallocate\w*|creat(?:64)?|syscall)$/
        || $symbol =~ /^(?:QFile::(?:remove|rename|moveToTrash|resize|copy)|QFileDevice::resize|QTemporaryFile::rename|QDir::(?:remove|rmdir|rmpath|removeRecursively|rename)|QFileSystemModel::(?:remove|rmdir))\(/
        || $symbol =~ /\bQSaveFile\b/
        || $symbol =~ /^std::(?:experimental::)?filesystem::(?:\w+::)*(?:remove|remove_all|rename|copy|copy_file|copy_symlink|resize_file)\(/
        || $symbol =~ /\bstd::basic_o?fstream</;
    return undef;
}

# The product's targets: each CMakeFiles/<target>.dir under BUILD/src that holds objects, with
# the source each object was built from (the build folder mirrors the source tree; "__" stands
# for "..").
my %targets; # "<folder>\0<target>" => { relative object path => source }
# Every target of the product has its code generators' folder (<target>_autogen.dir) from the
# moment the build is configured: a target with that folder and no objects is not built yet.
my %configured;
# The source tree the build was configured from: batches name their files by absolute path.
my $sourceRoot;
if (open(my $cache, '<', "$build/CMakeCache.txt")) {
    while (my $line = <$cache>) {
        $sourceRoot = $1 if $line =~ /^CMAKE_HOME_DIRECTORY:INTERNAL=(.+?)\s*$/;
    }
    close $cache;
}
# The sources an object was built from, relative to the root: its own file, or, for a batch of
# a unity build, every file the generated batch includes. A batch is allowed a symbol only when
# each of its files is, so the gate's and the store's own files are kept out of batches.
sub sourcesOfObject {
    my ($folder, $target, $object) = @_;
    (my $source = "$folder/$object") =~ s/\.o$//;
    return do { 1 while $source =~ s{(?:^|/)[^/]+/__(?=/|$)}{}; $source } unless $object =~ m{^Unity/unity_\w+\.(?:cxx|c)\.o$};
    (my $batch = "$build/$folder/CMakeFiles/$target.dir/$object") =~ s/\.o$//;
    open(my $in, '<', $batch) or return ("$folder/$object (its batch $batch cannot be read)");
    my @included;
    while (my $line = <$in>) {
        my ($path) = $line =~ m{^\s*#\s*include\s+"([^"]+)"} or next;
        $path =~ s{^\Q$sourceRoot\E/}{} if defined $sourceRoot;
        push @included, $path;
    }
    close $in;
    return @included ? @included : ("$folder/$object (its batch names no source)");
}
find({ no_chdir => 1, wanted => sub {
    if (-d $_ && m{^\Q$build\E/(src(?:/.*?)?)/CMakeFiles/([^/]+)_autogen\.dir$}) {
        $configured{"$1\0$2"} = 1;
        return;
    }
    return unless -f $_ && /\.o$/;
    my ($folder, $target, $object) = m{^\Q$build\E/(src(?:/.*?)?)/CMakeFiles/([^/]+)\.dir/(.+)$} or return;
    $targets{"$folder\0$target"}{$object} = [sourcesOfObject($folder, $target, $object)];
} }, "$build/src");

my (@inputs, %sourcesOf, @problems, @unbuilt);
for my $key (sort keys %configured) {
    push @unbuilt, join('/', split /\0/, $key) unless $targets{$key};
}
for my $key (sort keys %targets) {
    my ($folder, $target) = split /\0/, $key;
    my $objects = $targets{$key};
    if (-f "$build/$folder/lib$target.a") {
        # What is linked is what the archive holds; its members keep only the object's name.
        my $archive = "$build/$folder/lib$target.a";
        push @inputs, $archive;
        for my $object (keys %$objects) {
            (my $member = $object) =~ s{.*/}{};
            push @{$sourcesOf{"$archive:$member"}}, @{$objects->{$object}};
        }
    } elsif (-f "$build/$folder/$target") {
        for my $object (sort keys %$objects) {
            my $path = "$build/$folder/CMakeFiles/$target.dir/$object";
            push @inputs, $path;
            push @{$sourcesOf{$path}}, @{$objects->{$object}};
        }
    } else {
        push @unbuilt, "$folder/$target";
    }
}
# A target half built would go unchecked: the check needs the whole build.
if (!@inputs || @unbuilt) {
    print STDERR "Not built (neither an archive nor an executable yet): $_\n" for @unbuilt;
    print STDERR "No product objects in $build/src\n" unless @inputs;
    print STDERR "Build first: the check reads what the product's objects link\n";
    exit 2;
}

open(my $nm, '-|', 'nm', '-A', '-C', '--undefined-only', @inputs) or die "nm: $!";
my %seen;
while (my $line = <$nm>) {
    chomp $line;
    my ($object, $symbol) = $line =~ /^(.+?\.(?:a:[^:]+|o)):\s+U (.+)$/ or next;
    my $kind = kindOf($symbol) // next;
    my @sources = @{$sourcesOf{$object} // ["$object (no source known)"]};
    # A member name two sources share is allowed only when both may link the symbol.
    my @refused = grep {
        my $source = $_;
        $kind eq 'process'   ? !exists $processStarters{$source}
      : $kind eq 'effect'    ? $source !~ $effectPlaces
      :                        $source !~ $primitivePlaces
    } @sources;
    next unless @refused;
    my $what = $kind eq 'process' ? 'starts a process' : $kind eq 'effect' ? 'calls a platform file effect' : 'links a file primitive';
    my $problem = join(' or ', @refused) . " $what: $symbol";
    push @problems, $problem unless $seen{$problem}++;
}
close $nm or die "nm failed on the product's objects\n";

if (@problems) {
    print STDERR "File effect outside its place: $_\n" for sort @problems;
    print STDERR "Route a user's file through core::RemovalGate and Vellomar's own files through platform/OwnFiles.h;\n",
                 "a process start is listed with its reason in scripts/check-file-effects.sh\n";
    exit 1;
}
exit 0;
PERL
)"
fi

root="${1:-$(dirname "$0")/..}"
if [[ ! -d "$root/src" ]]; then
  echo "usage: $0 [ROOT]: ROOT must hold src/" >&2
  exit 2
fi

# The files, relative to ROOT, that may call the platform's file effects: the removal gate and
# the Quarantine store (the platform layer itself, src/platform/, is never checked).
privileged='^src/core/(files/RemovalGate|quarantine/(QuarantineStore[A-Za-z]*|QuarantineIntent))\.(h|cpp)$'

export CHECK_ROOT="$root" CHECK_PRIVILEGED="$privileged"
exec perl -e "$(cat <<'PERL'
use strict;
use warnings;
use File::Find;

my $root = $ENV{CHECK_ROOT};
my $privileged = qr/$ENV{CHECK_PRIVILEGED}/;
my @problems;

# Comments become blanks (keeping lines), strings stay; returns the code and, per line, the
# text of a "file-effect:" marker found in a comment on it.
sub strip {
    my ($text) = @_;
    my %markers;
    my $code = '';
    my $line = 1;
    # A digit separator (100'000) is no character literal; anything else unexpected is taken
    # as it is, so the rest of a file is never skipped.
    while ($text =~ m{\G(?:(R"([^(\s]*)\(.*?\)\2")|("(?:\\.|[^"\\\n])*")|('(?:\\.|[^'\\\n])*')|//([^\n]*)|/\*(.*?)\*/|((?:[^"'/]|(?<=[0-9A-Fa-f])'(?=[0-9A-Fa-f]))+|.))}gsc) {
        my ($string, $char, $lineComment, $blockComment, $other) = ($1 // $3, $4, $5, $6, $7);
        if (defined $lineComment) {
            $markers{$line} = $1 if $lineComment =~ /^\s*file-effect:\s*(\S.*?)\s*$/;
            $code .= ' ' x (2 + length $lineComment);
        } elsif (defined $blockComment) {
            (my $blank = $blockComment) =~ s/[^\n]/ /g;
            $code .= "  $blank  ";
            $line += ($blockComment =~ tr/\n//);
        } else {
            my $piece = $string // $char // $other;
            $code .= $piece;
            $line += ($piece =~ tr/\n//);
        }
    }
    return ($code, \%markers);
}

sub lineOf { my ($code, $offset) = @_; return 1 + (substr($code, 0, $offset) =~ tr/\n//); }

# The arguments of the call whose "(" is at $open, balanced; empty when unbalanced.
sub argumentsAt {
    my ($code, $open) = @_;
    my $depth = 0;
    for (my $i = $open; $i < length $code; ++$i) {
        my $c = substr($code, $i, 1);
        ++$depth if $c eq '(';
        if ($c eq ')') { --$depth; return substr($code, $open + 1, $i - $open - 1) if $depth == 0; }
    }
    return '';
}

sub check {
    my ($relative, $text) = @_;
    my ($code, $markers) = strip($text);
    my @lines = split /\n/, $text, -1;
    my $isPrivileged = $relative =~ $privileged;
    my %reported;
    my $report = sub {
        my ($offset, $form) = @_;
        my $n = lineOf($code, $offset);
        return if $reported{"$n:$form"}++;
        (my $shown = $lines[$n - 1] // '') =~ s/^\s+//;
        push @problems, "$relative:$n: $form: $shown";
    };
    my $each = sub {
        my ($pattern, $form) = @_;
        while ($code =~ /$pattern/g) { $report->($-[0], $form); }
    };

    # Names declared in this file with a type whose own functions move, copy or remove a file:
    # Qt's (raw) and the Trash's (the gate's to call).
    my $declared = sub {
        my ($types) = @_;
        my %names;
        while ($code =~ /\b(?:platform::)?(?:$types)\b\s*(?:const\s*)?[&*]?\s*([A-Za-z_]\w*)\s*[;,)=({\[]/g) {
            $names{$1} = 1 unless $1 eq 'const';
        }
        return keys %names;
    };
    my @qtFileObjects = $declared->('QDir|QFile|QTemporaryFile');
    my @trashes = $declared->('Trash');
    # Names of objects that are not files (an in-memory buffer opened for writing).
    my %notFiles;
    while ($code =~ /\b(?:QBuffer|QProcess|QLocalSocket|QTcpSocket)\b\s*[&*]?\s*([A-Za-z_]\w*)\s*[;,)=({\[]/g) { $notFiles{$1} = 1; }
    # Aliases of std::filesystem.
    my @filesystem = ('std::filesystem');
    while ($code =~ /namespace\s+(\w+)\s*=\s*(?:::)?std::filesystem\b/g) { push @filesystem, $1; }
    my $fs = join '|', map { quotemeta } @filesystem;
    my $usingFilesystem = $code =~ /using\s+namespace\s+(?:::)?std::filesystem\b/;

    # --- raw primitives: nowhere outside the platform layer ---------------------------------
    $each->(qr/\bQDir\s*::\s*(?:remove|rmdir|rmpath|removeRecursively|rename)\b/, 'QDir removal or rename');
    $each->(qr/\bQDir\s*\([^;]*?\)\s*\.\s*(?:remove|rmdir|rmpath|removeRecursively|rename)\s*\(/, 'QDir removal or rename');
    $each->(qr/\bQFile\s*::\s*(?:remove|rename|copy|moveToTrash|resize|link)\s*\(/, 'QFile removal, rename or copy');
    $each->(qr/\bQFile\s*\([^;]*?\)\s*\.\s*(?:remove|rename|copy|moveToTrash|resize)\s*\(/, 'QFile removal, rename or copy');
    $each->(qr/\bQSaveFile\b/, 'QSaveFile');
    $each->(qr/\.\s*remove\s*\(\s*\)/, 'remove() of a file or folder');
    $each->(qr/\bremoveRecursively\s*\(/, 'removeRecursively');
    for my $name (@qtFileObjects) {
        $each->(qr/\b\Q$name\E\s*(?:\.|->)\s*(?:remove|rmdir|rmpath|removeRecursively|rename|copy|moveToTrash|resize)\s*\(/,
                'removal, rename or copy by a file object');
    }
    $each->(qr/(?:\b(?:$fs)\s*::\s*)(?:remove|remove_all|rename|copy|copy_file|copy_symlink|resize_file)\s*\(/, 'std::filesystem removal, rename or copy');
    $each->(qr/(?<![\w.>:])(?:remove_all|copy_file|copy_symlink|resize_file)\s*\(/, 'std::filesystem removal, rename or copy') if $usingFilesystem;
    $each->(qr/\bstd\s*::\s*remove\s*\((?:[^(),]|\([^()]*\))*\)/, 'std::remove of a path');
    # The C library's calls: `::name(`, `std::name(` or an unqualified call; not a member
    # (`.rename(`), another class's function (`Rule::rename(`) or a declaration (`Rule rename(`).
    while ($code =~ /\b(unlink|unlinkat|rmdir|rename|renameat|renameat2|remove|truncate|ftruncate|creat)\s*\(/g) {
        my ($name, $offset) = ($1, $-[0]);
        my $before = substr($code, 0, $offset);
        $before =~ s/^.*\n//s;
        my $raw;
        if ($before =~ /\bstd\s*::\s*$/) { $raw = $name ne 'remove'; } # std::remove(path) is above
        elsif ($before =~ /(?:^|[^\w:])::\s*$/) { $raw = 1; }
        elsif ($before =~ /(?:\.|->|::)\s*$/) { $raw = 0; }
        elsif ($before =~ /\b(?:return|else|case|co_return)\s*$/) { $raw = 1; }
        elsif ($before =~ /[\w>*&\]]\s+$/ || $before =~ /\boperator\s*$/) { $raw = 0; }
        else { $raw = $name ne 'remove'; } # an unqualified remove( is a container's more often than not
        $report->($offset, "$name()") if $raw;
    }
    # Opening for writing must create a new file (NewOnly, O_EXCL) or only add (Append, O_APPEND).
    while ($code =~ /(?:\b([A-Za-z_]\w*)\s*(?:\.|->)\s*|(?<![\w.>])(?:::\s*)?)(open|openat)\s*\(/g) {
        my ($receiver, $offset, $open) = ($1, $-[0], $+[0] - 1);
        next if defined $receiver && $notFiles{$receiver};
        my $arguments = argumentsAt($code, $open);
        next unless $arguments =~ /\b(?:WriteOnly|ReadWrite|Truncate|O_WRONLY|O_RDWR|O_TRUNC)\b/;
        next if $arguments =~ /\b(?:NewOnly|Append|O_EXCL|O_APPEND)\b/ && $arguments !~ /\b(?:Truncate|O_TRUNC)\b/;
        $report->($offset, 'opened for writing over an existing file');
    }
    while ($code =~ /\b(?:fopen|freopen|fdopen|popen)\s*\([^;]*?,\s*"([^"]*)"/g) {
        $report->($-[0], 'fopen for writing') if $1 =~ /w|\+/;
    }
    while ($code =~ /\bstd\s*::\s*(?:w?ofstream|w?fstream)\b[^;]*;/g) {
        my ($statement, $offset) = ($&, $-[0]);
        $report->($offset, 'std::ofstream') unless $statement =~ /ios(?:_base)?\s*::\s*app\b/;
    }

    return if $isPrivileged;

    # --- the platform's file effects: the gate and the store only ---------------------------
    $each->(qr/#\s*include\s*[<"]platform\/FileEffects\.h[>"]/, 'platform/FileEffects.h included');
    $each->(qr/(?<![\w.>])(?:(?:vellomar\s*::\s*)?platform\s*::\s*)?(?:moveFile|copyFile|putBackAside|removeRegularFile|removeTree|removeMoveLeftovers)\s*\(/,
            'a platform file effect');
    $each->(qr/\bTrash\s*::\s*userTrash\s*\(\s*\)\s*\.\s*(?:moveToTrash|removeEntry|removeClaimedRecord)\s*\(/, 'a Trash effect');
    for my $name (@trashes) {
        $each->(qr/\b\Q$name\E\s*(?:\.|->)\s*(?:moveToTrash|removeEntry|removeClaimedRecord)\s*\(/, 'a Trash effect');
    }

    # --- atomic writes: each call gives its reason -----------------------------------------
    while ($code =~ /(?<![\w.>])(?:(?:vellomar\s*::\s*)?platform\s*::\s*)?(writeFileAtomically|writeJsonFile)\s*\(/g) {
        my ($offset, $name) = ($-[0], $1);
        # The reason may stand on any line of the statement up to the call, or alone on the
        # line above the statement.
        my $start = substr($code, 0, $offset) =~ /.*[;{}]\s*/s ? $+[0] : 0;
        my ($first, $n) = (lineOf($code, $start), lineOf($code, $offset));
        my $given = grep { $markers->{$_} } $first .. $n;
        $given ||= $first > 1 && $markers->{$first - 1} && $lines[$first - 2] =~ m{^\s*//};
        $report->($offset, "$name without \"// file-effect: <reason>\"") unless $given;
    }
}

find({ no_chdir => 1, wanted => sub {
    return unless -f $_ && /\.(?:c|cc|cpp|cxx|h|hh|hpp|hxx|mm)$/;
    (my $relative = $File::Find::name) =~ s{^\Q$root\E/*}{};
    return if $relative =~ m{^src/platform/};
    open(my $in, '<', $_) or die "$_: $!";
    local $/;
    my $text = <$in>;
    close $in;
    check($relative, $text);
} }, "$root/src");

if (@problems) {
    print STDERR "Direct file effect outside the removal gate: $_\n" for sort @problems;
    print STDERR "Route a user's file through core::RemovalGate and Vellomar's own files through platform/OwnFiles.h;\n",
                 "an atomic write of Vellomar's state, or of a path the user chose, gives its reason: // file-effect: <reason>\n";
    exit 1;
}
exit 0;
PERL
)"
