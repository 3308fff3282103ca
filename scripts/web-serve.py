#!/usr/bin/env python3
"""Serves the browser page (make web-serve) on this machine alone, and
prints the address to open.

usage: web-serve.py [--port N] PAGE_DIR
           N 0 takes any free port; the default is 8000
"""
import functools
import http.server
import os
import sys

DEFAULT_PORT = 8000


class PageHandler(http.server.SimpleHTTPRequestHandler):
    # The emulator's WebAssembly file is compiled as it arrives only when
    # served as such.
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".TXT": "text/plain; charset=us-ascii", ".INI": "text/plain", ".ini": "text/plain"}

    def end_headers(self):
        # A page built anew is seen at the next load.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        pass


def main():
    args = sys.argv[1:]
    port = DEFAULT_PORT
    if len(args) == 3 and args[0] == "--port" and args[1].isdigit() and int(args[1]) < 65536:
        port, args = int(args[1]), args[2:]
    if len(args) != 1 or args[0].startswith("-"):
        print("usage:" + __doc__.split("usage:")[1], file=sys.stderr)
        return 2
    folder = os.path.abspath(args[0])
    if not os.path.isfile(os.path.join(folder, "index.html")):
        print("web-serve: no page in %s (make web builds it)" % folder, file=sys.stderr)
        return 1
    handler = functools.partial(PageHandler, directory=folder)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except OSError as error:
        print("web-serve: cannot serve on 127.0.0.1:%d: %s" % (port, error.strerror), file=sys.stderr)
        return 1
    print("The page: http://127.0.0.1:%d/   (only this machine can open it; Ctrl-C ends)"
          % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
