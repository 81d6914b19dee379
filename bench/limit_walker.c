/* The limit zipshow is held against: the least work that lists a ZIP archive
 * from its local headers. Reads in 256 KiB blocks, seeks over data (scans for
 * the descriptor of an entry without sizes), formats the 38-character line, or
 * with -l the long line, names as they are, into a 256 KiB buffer. -r searches
 * past bytes that are no header; -V alone is a process's start.
 * Usage: limit_walker [-l] [-r] FILE | limit_walker -V */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#define BLOCK (256 * 1024)

static unsigned char in[2 * BLOCK]; /* a block read behind a header with its fields */
static size_t start, end;           /* unread bytes: in[start, end) */
static char out[BLOCK], pairs[200];
static size_t used; /* of out */
static int fd, long_form, recover;

#define U16(p) ((uint32_t)(p)[0] | (uint32_t)(p)[1] << 8)
#define U32(p) (U16(p) | U16((p) + 2) << 16)

/* At least `count` unread bytes in the buffer, fewer only at the end. */
static size_t fill(size_t count)
{
    if (end - start >= count) {
        return count;
    }
    memmove(in, in + start, end - start);
    end -= start;
    start = 0;
    ssize_t got;
    while (end < count && (got = read(fd, in + end, BLOCK)) > 0) {
        end += (size_t)got;
    }
    return end < count ? end : count;
}

static int skip(uint64_t distance)
{
    if (distance <= end - start) {
        start += distance;
        return 1;
    }
    distance -= end - start;
    start = end = 0;
    return lseek(fd, (off_t)distance, SEEK_CUR) >= 0;
}

/* Moves to the first "PK" followed by the two bytes `c` and `d`; 0 at the end. */
static int scan_for(unsigned char c, unsigned char d)
{
    for (;;) {
        if (fill(4) < 4) {
            return 0;
        }
        unsigned char* p = memchr(in + start, 'P', end - start - 3);
        if (p == NULL) {
            start = end - 3;
            continue;
        }
        start = (size_t)(p - in);
        if (p[1] == 'K' && p[2] == c && p[3] == d) {
            return 1;
        }
        ++start;
    }
}

static char* two(char* at, unsigned value)
{
    memcpy(at, pairs + 2 * (value % 100), 2);
    return at + 2;
}

/* " HH:MM" */
static char* clock_time(char* at, uint32_t time)
{
    *at++ = ' ';
    at = two(at, time >> 11);
    *at++ = ':';
    return two(at, time >> 5 & 63);
}

static char* digits(char* at, uint64_t value, int width)
{
    char text[24];
    int n = 0;
    do {
        text[23 - n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    memset(at, ' ', width > n ? (size_t)(width - n) : 0);
    at += width > n ? width - n : 0;
    memcpy(at, text + 24 - n, (size_t)n);
    return at + n;
}

static void line(const unsigned char* name, uint32_t length, uint64_t size, uint32_t date,
                 uint32_t time)
{
    if (used + length + 64 > sizeof out && write(1, out, used) >= 0) {
        used = 0;
    }
    char* at = out + used;
    if (long_form) {
        at = digits(at, size, 12);
        unsigned year = 1980 + (date >> 9);
        *at++ = ' ';
        at = two(two(at, year / 100), year % 100);
        *at++ = '-';
        at = two(at, date >> 5 & 15);
        *at++ = '-';
        at = clock_time(two(at, date & 31), time);
        memcpy(at, "  ", 2);
        memcpy(at + 2, name, length);
        at += 2 + length;
    } else {
        uint32_t shown = length < 14 ? length : 14;
        memcpy(at, name, shown);
        memset(at + shown, ' ', 14 - shown);
        at += 14;
        if (size > 999999999) {
            uint64_t count = size / 1024;
            const char* unit = "KMGTPE";
            while (count > 99999999) {
                count /= 1024;
                ++unit;
            }
            at = digits(at, count, 8);
            *at++ = *unit;
        } else {
            at = digits(at, size, 9);
        }
        *at++ = ' ';
        at = two(at, date >> 5 & 15);
        *at++ = '/';
        at = two(at, date & 31);
        *at++ = '/';
        at = clock_time(two(at, (1980 + (date >> 9)) % 100), time);
    }
    *at++ = '\n';
    used = (size_t)(at - out);
}

/* One entry from the header at `start`; 0 when the walk cannot go on. */
static int entry(void)
{
    const unsigned char* h = in + start;
    uint32_t flags = U16(h + 6), date = U16(h + 12), time = U16(h + 10);
    uint64_t packed = U32(h + 18), size = U32(h + 22);
    uint32_t name_length = U16(h + 26), fields = name_length + U16(h + 28);
    if (fill(30 + fields) < 30 + fields) {
        return 0;
    }
    h = in + start;
    if ((flags & 8) != 0 && packed == 0) {
        static unsigned char name[65536];
        memcpy(name, h + 30, name_length);
        start += 30 + fields;
        int found = scan_for(7, 8) && fill(16) == 16;
        line(name, name_length, found ? U32(in + start + 12) : size, date, time);
        start += found ? 16 : 0;
        return found;
    }
    line(h + 30, name_length, size, date, time);
    start += 30 + fields;
    return skip(packed + ((flags & 8) != 0 ? 16 : 0));
}

int main(int argc, char** argv)
{
    int k = 1;
    for (; k < argc && argv[k][0] == '-'; ++k) {
        if (strcmp(argv[k], "-V") == 0) {
            static const char version[] = "limit_walker 1\n";
            return write(1, version, sizeof version - 1) < 0;
        }
        long_form |= strcmp(argv[k], "-l") == 0;
        recover |= strcmp(argv[k], "-r") == 0;
    }
    if (k != argc - 1 || (fd = open(argv[k], O_RDONLY)) < 0) {
        fputs("usage: limit_walker [-l] [-r] FILE | limit_walker -V\n", stderr);
        return 2;
    }
    for (int n = 0; n < 100; ++n) {
        pairs[2 * n] = (char)('0' + n / 10);
        pairs[2 * n + 1] = (char)('0' + n % 10);
    }
    for (int going = 1; going && fill(30) >= 4;) {
        uint32_t signature = U32(in + start);
        if (signature == 0x04034B50 && end - start >= 30) {
            going = entry();
        } else {
            going = recover && signature != 0x02014B50 && signature != 0x04034B50 && scan_for(3, 4);
        }
    }
    return write(1, out, used) < 0 ? 2 : 0;
}
