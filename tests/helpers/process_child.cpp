// A child program for the tests of child processes. Its first argument names
// what it does:
//   args A B ...   prints each further argument on a line of its own as [A]
//   cat            copies its standard input to its standard output until end-of-file
//   flood N        writes N bytes, byte i being i % 251
//   exit N         prints "bye" and exits with code N
//   both           writes "out" to standard output, then "err" to standard error
//   hold           reads nothing and sleeps, for at most two minutes
//   take N         reads N bytes (fewer at end-of-file) slowly, then prints
//                  "took <count> <sum of the bytes>" and ends
//   descriptors    (POSIX) prints how many descriptors above 2 it has open
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#include <unistd.h>
#endif

static void sleep_seconds(int seconds) {
#ifdef _WIN32
    Sleep((DWORD)seconds * 1000);
#else
    sleep((unsigned)seconds);
#endif
}

int main(int argc, char **argv) {
#ifdef _WIN32
    // Bytes pass unchanged: no line-end translation on the standard streams.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const char *mode = argc > 1 ? argv[1] : "";
    if (strcmp(mode, "args") == 0) {
        for (int i = 2; i < argc; i++) printf("[%s]\n", argv[i]);
    } else if (strcmp(mode, "cat") == 0) {
        // Plain reads pass on each piece as it comes; stdio would wait for a full buffer.
        char buffer[4096];
        int got;
        while ((got = (int)read(0, buffer, sizeof buffer)) > 0) {
            for (int sent = 0, n; sent < got; sent += n) {
                n = (int)write(1, buffer + sent, (unsigned)(got - sent));
                if (n <= 0) return 1;
            }
        }
    } else if (strcmp(mode, "flood") == 0 && argc > 2) {
        long long total = atoll(argv[2]);
        static unsigned char block[251 * 64];
        for (size_t i = 0; i < sizeof block; i++) block[i] = (unsigned char)(i % 251);
        while (total > 0) {
            size_t n = total < (long long)sizeof block ? (size_t)total : sizeof block;
            if (fwrite(block, 1, n, stdout) != n) return 1;
            total -= (long long)n;
        }
    } else if (strcmp(mode, "exit") == 0 && argc > 2) {
        printf("bye\n");
        return atoi(argv[2]);
    } else if (strcmp(mode, "both") == 0) {
        fputs("out\n", stdout);
        fflush(stdout);
        fputs("err\n", stderr);
    } else if (strcmp(mode, "hold") == 0) {
        sleep_seconds(120);
    } else if (strcmp(mode, "take") == 0 && argc > 2) {
        // Small reads, so that a writer meets a full pipe again and again.
        long long want = atoll(argv[2]), count = 0, sum = 0;
        unsigned char buffer[512];
        while (count < want) {
            long long left = want - count;
            int got = (int)read(0, buffer, left < (long long)sizeof buffer ? (unsigned)left : sizeof buffer);
            if (got <= 0) break;
            for (int i = 0; i < got; i++) sum += buffer[i];
            count += got;
        }
        printf("took %lld %lld\n", count, sum);
#ifndef _WIN32
    } else if (strcmp(mode, "descriptors") == 0) {
        DIR *listing = opendir("/proc/self/fd");
        if (!listing) return 1;
        int count = 0;
        while (dirent *entry = readdir(listing)) {
            int fd = atoi(entry->d_name);
            if (entry->d_name[0] != '.' && fd > 2 && fd != dirfd(listing)) count++;
        }
        closedir(listing);
        printf("%d\n", count);
#endif
    } else {
        fprintf(stderr, "process_child: unknown mode '%s'\n", mode);
        return 2;
    }
    return 0;
}
