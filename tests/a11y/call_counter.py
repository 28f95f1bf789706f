"""A go-between on the panel's socket: it passes every byte between the panel and its driver on
unchanged, both ways, and counts the requests the panel sends. A test learns from it that the
panel has asked the driver again (while the driver is away, each request is one more look for
it), without guessing how long that takes on this build.

Requests are framed as the driver reads them: a 4-byte big-endian payload length, then the
payload. Standard library only; its threads end with the connections and the test's process.
"""

from __future__ import annotations

import os
import socket
import struct
import threading
from pathlib import Path

CHUNK = 65536


class CallCounter:
    """Listens on `path` (0600, in a folder of the test's) and connects each client to
    `driver`."""

    def __init__(self, path: Path, driver: Path):
        self.path = path
        self.driver = driver
        self._requests = 0
        self._lock = threading.Lock()
        self._listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._listener.bind(str(path))
        os.chmod(path, 0o600)
        self._listener.listen(8)
        threading.Thread(target=self._accept, daemon=True).start()

    @property
    def requests(self) -> int:
        """How many whole requests the panel has sent so far."""
        with self._lock:
            return self._requests

    def close(self) -> None:
        self._listener.close()

    def _accept(self) -> None:
        while True:
            try:
                client, _ = self._listener.accept()
            except OSError:
                return  # closed
            upstream = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                upstream.connect(str(self.driver))
            except OSError:
                client.close()
                upstream.close()
                continue
            threading.Thread(target=self._pass, args=(client, upstream, True),
                             daemon=True).start()
            threading.Thread(target=self._pass, args=(upstream, client, False),
                             daemon=True).start()

    def _pass(self, source: socket.socket, sink: socket.socket, requests: bool) -> None:
        pending = b""
        try:
            while True:
                data = source.recv(CHUNK)
                if not data:
                    break
                sink.sendall(data)
                if requests:
                    pending = self._count(pending + data)
        except OSError:
            pass
        # One side gone: so is the other, as a direct connection would be.
        for end in (source, sink):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            end.close()

    def _count(self, pending: bytes) -> bytes:
        while len(pending) >= 4:
            size = struct.unpack(">I", pending[:4])[0]
            if len(pending) < 4 + size:
                break
            pending = pending[4 + size:]
            with self._lock:
                self._requests += 1
        return pending
