#!/usr/bin/env bash
# Fails when code outside the platform layer can move, copy over, trash or delete a file other
# than through the platform's own functions, or when code other than the removal gate and the
# Quarantine store reaches those functions. Every such effect on a user's file goes through
# core::RemovalGate, which checks the file just before it leaves; Vellomar's own scratch,
# staging and download files go through platform/OwnFiles.h, which acts on a path only while it
# still holds the file Vellomar made.
#
#   scripts/check-file-effects.sh [ROOT]   checks ROOT/src (default: this repository)
#
# Outside src/platform/:
#   - no raw primitive at all (unlink, rename, rmdir, QFile::remove, QSaveFile, std::filesystem,
#     a QFile or a descriptor opened for writing without NewOnly/O_EXCL or Append, …);
#   - platform/FileEffects.h, the platform's move, copy and removal functions and the Trash's
#     effects only in the privileged files below;
#   - the platform's atomic writes (which replace whatever the path holds) only in the
#     privileged files, or where the call gives its reason: "// file-effect: <reason>", on a
#     line of its statement up to the call or alone on the line above the statement. Only for
#     Vellomar's own state files and for a path the user chose in a save panel.
set -euo pipefail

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
    $each->(qr/(?<![\w.>])(?:(?:vellomar\s*::\s*)?platform\s*::\s*)?(?:moveFile|copyFile|removeRegularFile|removeTree|removeMoveLeftovers)\s*\(/,
            'a platform file effect');
    $each->(qr/\bTrash\s*::\s*userTrash\s*\(\s*\)\s*\.\s*(?:moveToTrash|removeEntry)\s*\(/, 'a Trash effect');
    for my $name (@trashes) {
        $each->(qr/\b\Q$name\E\s*(?:\.|->)\s*(?:moveToTrash|removeEntry)\s*\(/, 'a Trash effect');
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
