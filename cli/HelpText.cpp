/*
 * Holds the program's fixed texts and builds the one that varies. kUsageLine and kHelpText are
 * constants, ready without any set-up, while VersionText puts the caller's version into a notice
 * and returns a new string. The texts are plain literals that the compiler ties to nothing else,
 * so a change to an option, a limit or an exit status has to be made here by hand too.
 */
#include "HelpText.h"

namespace partwright::cli {

// The adjacent literals join into one string, so each line needs its own \n. The extern
// declaration in HelpText.h gives this const external linkage; without it the name would be local
// to this file.
const char* const kUsageLine =
    "Usage: partwright-cli split [--size SIZE | --parts N] [--output-dir DIR]\n"
    "                            [--checksums] [--force] [--sync] [--quiet] FILE\n"
    "       partwright-cli join [--output-dir DIR] [--force] [--quiet] MAINFILE\n"
    "       partwright-cli check [--quiet] MAINFILE\n"
    "       partwright-cli --help | --version\n";

// Lines stay under 80 columns, with the option texts aligned at column 20. The default and largest
// sizes are written out here and do not follow kDefaultSegmentSize or kLargestSegmentSize; the
// exit statuses repeat the values of ExitStatus. The note on --parts comes from the 1 KB minimum:
// 3000 bytes round up to 3 KB, 4 parts then give a size of 1 KB, and so only 3 segments. The 130
// for Ctrl-C is the shell's 128 plus SIGINT's number, 2, not a status from ExitStatus.
const char* const kHelpText =
    "Cuts a file into numbered segment files and a main file that describes them,\n"
    "and joins such a set back into the file it came from.\n"
    "\n"
    "  split FILE      writes FILE.1.fss, FILE.2.fss, ... and FILE.fsm beside FILE\n"
    "  join MAINFILE   recreates the file that MAINFILE names, in MAINFILE's folder\n"
    "  check MAINFILE  lists the segments MAINFILE needs and says which are missing\n"
    "  (join and check also take a segment, x.3.fss, and use the main file x.fsm)\n"
    "  Where a set has its checksum list FILE.sha256sums, join and check read\n"
    "  every segment and compare it with the list: a damaged segment is named,\n"
    "  and never joined.\n"
    "\n"
    "  -s, --size SIZE  segment size: digits and an optional unit, K, KB or KiB\n"
    "                   (1024 bytes, the default), M, MB or MiB, G, GB or GiB,\n"
    "                   each a power of 1024; a whole number of KB from 1 to\n"
    "                   1000000000 (default 1400)\n"
    "  -p, --parts N    at most N segments, of the smallest whole number of KB\n"
    "                   that gives no more (a file smaller than N KB gives fewer)\n"
    "  -C, --output-dir DIR\n"
    "                   split: write the set into the folder DIR; join: recreate\n"
    "                   the file in DIR (the segments stay where they are); DIR\n"
    "                   must exist\n"
    "      --checksums  write FILE.sha256sums after the set: each segment's SHA-256,\n"
    "                   in the form that sha256sum -c reads\n"
    "      --force      split or join without first comparing the free space (bytes\n"
    "                   and inodes) with what it writes\n"
    "      --sync       flush the segments, the main file and the folder to disk\n"
    "  -q, --quiet      print errors only (check: only the segments not fine)\n"
    "  -h, --help       print this help\n"
    "  -V, --version    print the version\n"
    "  --               end of the options (for a name that begins with a dash)\n"
    "\n"
    "Exit status:\n"
    "  0   done, or (check) every segment present\n"
    "  1   the operation refused before it changed anything: the file cannot\n"
    "      be read (split), the main file is corrupted, the file cannot be\n"
    "      recreated (join), too little free space or too few free inodes\n"
    "      (split, join), an output folder that does not exist, a segment or\n"
    "      the checksum list is damaged;\n"
    "      check: also a segment missing, unreadable, in use or damaged\n"
    "  2   a failure: a file that cannot be opened or written, among them a\n"
    "      main file that is missing and a segment that a join finds missing\n"
    "      (nothing is changed then); a segment named whose main file is\n"
    "      missing; standard output that cannot be written\n"
    "  64  a usage error\n"
    "  Ctrl-C, SIGTERM or SIGHUP end a split or join by that signal, after it\n"
    "  has removed what it was writing (the shell shows 130 for Ctrl-C).\n"
    "\n"
    "Examples:\n"
    "  partwright-cli split --size 10M backup.tar\n"
    "  partwright-cli split --parts 4 backup.tar\n"
    "  partwright-cli split -C /media/usb --size 100M backup.tar\n"
    "  partwright-cli check backup.tar.3.fss\n"
    "  partwright-cli join backup.tar.fsm\n";

std::string VersionText(const std::string& version) {
    // version goes in unchanged and the literal after it starts with \n to end that line, so
    // version should bring no line break of its own.
    return "partwright-cli (Partwright) " + version +
           "\n"
           "Copyright (C) 2026 Partwright developers\n"
           "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

} // namespace partwright::cli
