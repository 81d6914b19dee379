"""What a library user does to list a remote archive: python's zipfile over
a file object that reads an HTTP URL by range requests, 64 KiB blocks at a
time, each block kept once read. Prints one name a line, then on standard
error "requests N bytes B" (what it asked for; the server's log says what
it sent).

Usage: python3 bench/remote_zipfile.py URL
"""
import http.client
import io
import sys
import urllib.parse
import zipfile

BLOCK = 64 * 1024


class HttpFile(io.RawIOBase):
    """A seekable, read-only file over one URL, one connection kept alive."""

    def __init__(self, url):
        parts = urllib.parse.urlsplit(url)
        self.path = parts.path + (f"?{parts.query}" if parts.query else "")
        self.connection = http.client.HTTPConnection(parts.hostname, parts.port)
        self.blocks = {}
        self.position = 0
        self.requests = 0
        self.received = 0
        self.connection.request("HEAD", self.path)
        answer = self.connection.getresponse()
        answer.read()
        self.requests += 1
        self.size = int(answer.getheader("Content-Length"))

    def readable(self):
        return True

    def seekable(self):
        return True

    def tell(self):
        return self.position

    def seek(self, offset, whence=io.SEEK_SET):
        base = {io.SEEK_SET: 0, io.SEEK_CUR: self.position, io.SEEK_END: self.size}[whence]
        self.position = base + offset
        return self.position

    def block(self, number):
        if number not in self.blocks:
            first = number * BLOCK
            last = min(first + BLOCK, self.size) - 1
            self.connection.request("GET", self.path, headers={"Range": f"bytes={first}-{last}"})
            answer = self.connection.getresponse()
            data = answer.read()
            if answer.status != 206:
                raise OSError(f"HTTP {answer.status} for bytes {first}-{last}")
            self.requests += 1
            self.received += len(data)
            self.blocks[number] = data
        return self.blocks[number]

    def readinto(self, buffer):
        if self.position >= self.size:
            return 0
        count = min(len(buffer), self.size - self.position)
        done = 0
        while done < count:
            at = self.position + done
            data = self.block(at // BLOCK)
            within = at % BLOCK
            take = min(count - done, len(data) - within)
            buffer[done:done + take] = data[within:within + take]
            done += take
        self.position += count
        return count


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    remote = HttpFile(sys.argv[1])
    with zipfile.ZipFile(io.BufferedReader(remote, BLOCK)) as archive:
        out = sys.stdout
        for info in archive.infolist():
            out.write(info.filename + "\n")
    print(f"requests {remote.requests} bytes {remote.received}", file=sys.stderr)


if __name__ == "__main__":
    main()
