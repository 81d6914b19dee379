/* The limit `zipshow -t -j 1` is held against: the least work that tests every
 * entry of a ZIP archive. One thread walks the central directory, decodes each
 * entry with the libraries the decoders choose (libdeflate for a deflated
 * entry that fits WHOLE bytes compressed and uncompressed, else ISA-L; libbz2,
 * liblzma, libzstd; stored data as it is read) and compares the CRC-32
 * (libdeflate's) and the size with the directory's. No line per entry: one
 * sum at the end. Zip64 archives are not read.
 * Usage: limit_tester [-w WHOLE] FILE      (WHOLE defaults to 4 MiB)
 * Build: cc -O2 -o limit_tester bench/limit_tester.c -ldeflate -lisal -lbz2 -llzma -lzstd */
#include <bzlib.h>
#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <lzma.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zstd.h>

/* Both the input and the output block have this size, so a full decode takes as many output passes
   as the data needs, whatever the entry's size. */
#define BLOCK (256 * 1024)

static int fd;
/* The most bytes, compressed and uncompressed alike, that a deflated entry may have to be decoded
   in one call; main replaces it when -w is given. */
static size_t whole = 4 << 20;
/* One set of buffers serves every decoder: `block` holds compressed input and `out` decoded
   output, so only one entry can be in work at a time. The `whole` pair is allocated in main once
   the -w value is known. */
static unsigned char block[BLOCK], out[BLOCK], *whole_in, *whole_out;
static struct libdeflate_decompressor* deflater;
static struct inflate_state isal;
static ZSTD_DCtx* zstd;

/* Joins bytes lowest first, so any address and any host byte order will do: 50 4B 05 06 gives
   0x06054B50. The argument is evaluated more than once and must have no side effects. */
#define U16(p) ((uint32_t)(p)[0] | (uint32_t)(p)[1] << 8)
#define U32(p) (U16(p) | U16((p) + 2) << 16)

/* One entry's data as it is read: `left` compressed bytes from `at`. */
struct Data {
    uint64_t at, left;
};

/* Reads the next block and moves `at` and `left` by what came, so a short read is simply continued
   by the next call. It returns 0 both at the end and on a failed read; only `left` tells them
   apart. */
static size_t next_block(struct Data* data)
{
    size_t want = data->left < BLOCK ? (size_t)data->left : BLOCK;
    ssize_t got = want ? pread(fd, block, want, (off_t)data->at) : 0;
    if (got <= 0) {
        return 0;
    }
    data->at += (uint64_t)got;
    data->left -= (uint64_t)got;
    return (size_t)got;
}

/* The CRC and size of what the entry's data decodes to; 0 when it fails. */
struct Made {
    uint32_t crc;
    uint64_t size;
};

/* The CRC goes on from its last value, starting at 0, so the pieces of an entry give the same CRC
   as the whole would in one call. */
static void account(struct Made* made, const unsigned char* bytes, size_t count)
{
    made->crc = libdeflate_crc32(made->crc, bytes, count);
    made->size += count;
}

static int stored(struct Data* data, struct Made* made)
{
    for (size_t got; (got = next_block(data)) > 0;) {
        account(made, block, got);
    }
    /* A read that failed leaves bytes over, and the entry then counts as failed. */
    return data->left == 0;
}

/* The directory's size only chooses the decoder here; what is accounted is the number of bytes
   really made, which main compares later. */
static int deflated(struct Data* data, uint64_t size, struct Made* made)
{
    if (data->left <= whole && size <= whole) {
        size_t count = (size_t)data->left, made_bytes;
        /* Output that outgrows `whole` fails here, even when the directory claims a smaller size. */
        if (pread(fd, whole_in, count, (off_t)data->at) != (ssize_t)count ||
            libdeflate_deflate_decompress(deflater, whole_in, count, whole_out, whole,
                                          &made_bytes) != LIBDEFLATE_SUCCESS) {
            return 0;
        }
        account(made, whole_out, made_bytes);
        return 1;
    }
    isal_inflate_reset(&isal);
    /* The entry before may have ended with input unused; setting this to 0 makes the loop begin
       with this entry's own first block. */
    isal.avail_in = 0;
    while (isal.block_state != ISAL_BLOCK_FINISH) {
        if (isal.avail_in == 0) {
            isal.avail_in = (uint32_t)next_block(data);
            isal.next_in = block;
        }
        isal.next_out = out;
        isal.avail_out = BLOCK;
        if (isal_inflate(&isal) < 0) {
            return 0;
        }
        account(made, out, BLOCK - isal.avail_out);
        /* No input, none left to read and no byte made means that the stream can't finish. The
           output test matters, since a decoder may still hold output after its last input is
           taken. */
        if (isal.avail_in == 0 && data->left == 0 && isal.avail_out == BLOCK &&
            isal.block_state != ISAL_BLOCK_FINISH) {
            return 0; /* cut off */
        }
    }
    return 1;
}

static int bzip2(struct Data* data, struct Made* made)
{
    bz_stream stream;
    memset(&stream, 0, sizeof stream);
    /* Any failure to start becomes one error status, which skips the loop and returns 0. */
    int status = BZ2_bzDecompressInit(&stream, 0, 0) == BZ_OK ? BZ_OK : BZ_MEM_ERROR;
    while (status == BZ_OK) {
        if (stream.avail_in == 0) {
            stream.avail_in = (unsigned)next_block(data);
            stream.next_in = (char*)block;
        }
        stream.next_out = (char*)out;
        stream.avail_out = BLOCK;
        status = BZ2_bzDecompress(&stream);
        account(made, out, BLOCK - stream.avail_out);
        if (status == BZ_OK && stream.avail_in == 0 && data->left == 0 &&
            stream.avail_out == BLOCK) {
            status = BZ_UNEXPECTED_EOF;
        }
    }
    BZ2_bzDecompressEnd(&stream);
    return status == BZ_STREAM_END;
}

/* xz, or LZMA behind its ZIP header (end marker when flag bit 1 is set). */
static int lzma(struct Data* data, int xz, int marker, uint64_t size, struct Made* made)
{
    lzma_stream stream = LZMA_STREAM_INIT;
    lzma_ret status;
    size_t start = 0, got = next_block(data);
    if (xz) {
        /* No memory limit, and no flag for joined streams, so decoding ends with the first xz
           stream. */
        status = lzma_stream_decoder(&stream, UINT64_MAX, 0);
    } else {
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, NULL}, {LZMA_VLI_UNKNOWN, NULL}};
        /* Four bytes come before the five of LZMA properties, so the compressed data starts at
           byte 9 of the block. */
        if (got < 9 || lzma_properties_decode(filters, NULL, block + 4, 5) != LZMA_OK) {
            return 0;
        }
        lzma_options_lzma* options = filters[0].options;
        /* With a marker the size is given as unknown and the marker ends the data. Without one the
           directory's size ends it, and a marker found there is still accepted. */
        options->ext_flags = marker ? 0 : LZMA_LZMA1EXT_ALLOW_EOPM;
        lzma_set_ext_size(*options, marker ? UINT64_MAX : size);
        /* Only the extended filter reads the flags and size just set; the properties had to be
           decoded under the plain LZMA1 id first. */
        filters[0].id = LZMA_FILTER_LZMA1EXT;
        status = lzma_raw_decoder(&stream, filters);
        free(options);
        start = 9;
    }
    stream.next_in = block + start;
    stream.avail_in = got - start;
    while (status == LZMA_OK) {
        if (stream.avail_in == 0) {
            stream.avail_in = next_block(data);
            stream.next_in = block;
        }
        stream.next_out = out;
        stream.avail_out = BLOCK;
        /* LZMA_FINISH tells liblzma that no input will follow, so data cut short ends the loop
           with an error instead of a wait for more. */
        status = lzma_code(&stream, data->left == 0 ? LZMA_FINISH : LZMA_RUN);
        account(made, out, BLOCK - stream.avail_out);
    }
    lzma_end(&stream);
    return status == LZMA_STREAM_END;
}

static int zstandard(struct Data* data, struct Made* made)
{
    ZSTD_DCtx_reset(zstd, ZSTD_reset_session_only);
    ZSTD_inBuffer from = {block, 0, 0};
    /* The 1 only lets the loop start; after that `left` is zstd's own result, 0 once a frame is
       decoded and written out in full. */
    for (size_t left = 1; left != 0;) {
        if (from.pos == from.size) {
            from.size = next_block(data);
            from.pos = 0;
        }
        ZSTD_outBuffer into = {out, BLOCK, 0};
        left = ZSTD_decompressStream(zstd, &into, &from);
        /* An empty input alone is no failure, as zstd may still have output to hand over; empty
           input with no output is. */
        if (ZSTD_isError(left) || (into.pos == 0 && from.size == 0)) {
            return 0;
        }
        account(made, out, into.pos);
    }
    return 1;
}

static double seconds(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

int main(int argc, char** argv)
{
    if (argc == 4 && strcmp(argv[1], "-w") == 0) {
        whole = (size_t)strtoull(argv[2], NULL, 0);
        /* Moves FILE back to argv[1], so the test below serves both forms of the command. */
        argv += 2;
        argc -= 2;
    }
    struct stat facts;
    if (argc != 2 || (fd = open(argv[1], O_RDONLY)) < 0 || fstat(fd, &facts) != 0) {
        fprintf(stderr, "usage: limit_tester [-w WHOLE] FILE\n");
        return 2;
    }
    const double started = seconds();
    /* The end record within the last 64 KiB and 22 bytes, then the directory. */
    size_t tail = facts.st_size < 65557 ? (size_t)facts.st_size : 65557;
    unsigned char* end = malloc(tail);
    whole_in = malloc(whole);
    whole_out = malloc(whole);
    if (pread(fd, end, tail, facts.st_size - (off_t)tail) != (ssize_t)tail) {
        return 1;
    }
    /* Starts at the last place where a 22-byte record fits and goes backwards. In a 1000-byte file
       without an archive comment that is 978, a match at the first look. */
    size_t e = tail >= 22 ? tail - 22 : 0;
    while (e > 0 && U32(end + e) != 0x06054B50) {
        --e;
    }
    uint32_t entries = U16(end + e + 10), directory_size = U32(end + e + 12);
    unsigned char* directory = malloc(directory_size);
    /* The search also stops at 0 without a match, hence the second look at the signature. */
    if (U32(end + e) != 0x06054B50 ||
        pread(fd, directory, directory_size, U32(end + e + 16)) != (ssize_t)directory_size) {
        fprintf(stderr, "limit_tester: no central directory\n");
        return 1;
    }
    deflater = libdeflate_alloc_decompressor();
    isal_inflate_init(&isal);
    zstd = ZSTD_createDCtx();
    uint64_t bytes = 0;
    unsigned bad = 0, untested = 0;
    unsigned char* record = directory;
    for (uint32_t n = 0; n < entries; ++n) {
        uint32_t flags = U16(record + 8), method = U16(record + 10), crc = U32(record + 16);
        uint64_t size = U32(record + 24);
        unsigned char local[30];
        if (pread(fd, local, 30, U32(record + 42)) != 30) {
            return 1;
        }
        /* The name and extra lengths come from the local header, whose extra field may differ from
           the central one: a header at 100 with lengths 9 and 28 puts the data at 167. The
           compressed size comes from the directory, as a streamed entry's local header may hold 0. */
        struct Data data = {U32(record + 42) + 30 + U16(local + 26) + U16(local + 28),
                            U32(record + 20)};
        struct Made made = {0, 0};
        /* -1 stands for not tested, 0 for failed and 1 for decoded to the end. */
        int done = flags & 1      ? -1 /* encrypted */
                   : method == 0  ? stored(&data, &made)
                   : method == 8  ? deflated(&data, size, &made)
                   : method == 12 ? bzip2(&data, &made)
                   : method == 14 ? lzma(&data, 0, flags & 2, size, &made)
                   : method == 95 ? lzma(&data, 1, 0, size, &made)
                   : method == 93 ? zstandard(&data, &made)
                                  : -1;
        untested += done < 0;
        bad += done == 0 || (done > 0 && (made.crc != crc || made.size != size));
        bytes += made.size;
        /* The next record follows 46 fixed bytes, the name, the extra field and the comment. */
        record += 46 + U16(record + 28) + U16(record + 30) + U16(record + 32);
    }
    const double took = seconds() - started;
    printf("%u entries, %llu bytes, %u bad, %u not tested, %.3f s, %.0f MB/s\n", entries,
           (unsigned long long)bytes, bad, untested, took, (double)bytes / took / 1e6);
    /* Entries not tested are printed but leave the exit status at 0. */
    return bad != 0;
}
