/*
 * Reads a local header with its name and extra field at an offset, and puts a Zip64 record's sizes
 * over the 32-bit ones. Both functions pass zip64_read pointers to copies of the header's sizes,
 * uncompressed first, the order the record stores them in. The second changes the facts only for
 * the sizes the record supplied.
 */
#include "zip/local_header.h"

#include "zip/zip64.h"

bool local_header_read_at(ByteSource source, std::uint64_t offset, std::vector<std::uint8_t>& bytes,
                          LocalRead* read)
{
    // The offset is checked before the subtraction, which would otherwise wrap.
    if (source.stream || offset > source.size || source.size - offset < local_header_bytes) {
        return false;
    }
    bytes.resize(local_header_bytes);
    if (source_read_fully_at(source, offset, bytes.data(), local_header_bytes) !=
        local_header_bytes) {
        return false;
    }
    const LocalFileHeader header = local_header_from(bytes.data());
    if (header.signature != signature_local_header) {
        return false;
    }
    const std::uint32_t fields = std::uint32_t{header.name_length} + header.extra_length;
    bytes.resize(local_header_bytes + fields);
    const std::uint32_t delivered = source_read_fully_at(source, offset + local_header_bytes,
                                                         bytes.data() + local_header_bytes, fields);
    // The spans are made after this last resize, as resizing can move the storage; they hold only
    // while the caller leaves the vector alone.
    bytes.resize(local_header_bytes + delivered);
    const std::span<const std::uint8_t> all(bytes);
    // With a 12-byte name and 10 bytes delivered, the name gets 10 and the extra field is empty;
    // with 15, the extra field gets 3.
    const std::size_t name_length = delivered < header.name_length ? delivered : header.name_length;
    read->header = header;
    read->name = all.subspan(local_header_bytes, name_length);
    read->extra = all.subspan(local_header_bytes + name_length);
    std::uint64_t uncompressed = header.uncompressed_size;
    std::uint64_t compressed = header.compressed_size;
    std::uint64_t* const sizes[] = {&uncompressed, &compressed};
    unsigned taken = 0;
    zip64_read(read->extra, sizes, &taken);
    read->uncompressed_size = uncompressed;
    read->compressed_size = compressed;
    return true;
}

void local_header_zip64(std::span<const std::uint8_t> extra, const LocalFileHeader& header,
                        EntryFacts& facts)
{
    std::uint64_t uncompressed = header.uncompressed_size;
    std::uint64_t compressed = header.compressed_size;
    std::uint64_t* const fields[] = {&uncompressed, &compressed};
    unsigned taken = 0;
    if (!zip64_read(extra, fields, &taken)) {
        return;
    }
    facts.zip64_record = true;
    // Bits follow the array's order: 1 is the uncompressed size, 2 the compressed, 3 both.
    if ((taken & 1) != 0) {
        facts.uncompressed_size = uncompressed;
        facts.uncompressed_from = SizeSource::zip64;
    }
    if ((taken & 2) != 0) {
        facts.compressed_size = compressed;
        facts.compressed_from = SizeSource::zip64;
    }
}
