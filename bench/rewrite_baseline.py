#!/usr/bin/env python3
"""The thread page rewrite done with Python's re, as a baseline for bench_rewrite.

Rewrites every *.html file of a folder written by `bench_rewrite --write-inputs DIR`, prints the
speed of each, and with --out writes each result under the same name, to compare with
`bench_rewrite --rewrite FILE HOST` byte for byte.

The hostile avatar pages (adv-avatar-*) are skipped unless --hostile is given: a backtracking
engine rescans the rest of the line from every opening there, which takes minutes.
"""

import argparse
import multiprocessing
import pathlib
import re
import sys
import time

PICTURE = re.compile(r"<(img|input) src='(.*?)'")
PICTURE_REPLACEMENT = r"<\g<1> src='' width='30' alt='\g<2>'"
AVATAR = re.compile(
    r"""<SCRIPT>showface\('<BR><span style="padding:10px 0;" id="face[0-9]+"><img(.*?)\/></span>'\);<\/SCRIPT>"""
)
AVATAR_REPLACEMENT = "<font color=green>\u25cf</font>"
TAP = "&src='+encodeURIComponent(this.src)"
TAP_REPLACEMENT = (
    "&src='+encodeURIComponent(/^[a-z][a-z0-9+.-]*:/i.test(this.alt)?this.alt:"
    "new window.URL(this.alt,document.baseURI).href)"
)


def rewrite(text, host):
    text = PICTURE.sub(PICTURE_REPLACEMENT, text)
    text = AVATAR.sub(lambda match: AVATAR_REPLACEMENT, text)
    text = text.replace(TAP, TAP_REPLACEMENT)
    return text.replace("</head>", "<base href='http://" + host + "/'></head>")


def rewrite_file(path, host, out_folder, results):
    text = path.read_bytes().decode("utf-8", errors="replace")
    start = time.perf_counter()
    result = rewrite(text, host)
    seconds = time.perf_counter() - start
    if out_folder is not None:
        (out_folder / path.name).write_bytes(result.encode("utf-8"))
    results.put(seconds)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", type=pathlib.Path, help="folder of bench_rewrite --write-inputs")
    parser.add_argument("--host", default="bbs.example.cn", help="host of the base address")
    parser.add_argument("--out", type=pathlib.Path, help="write each rewritten page here")
    parser.add_argument("--hostile", action="store_true", help="also run the adv-avatar pages")
    parser.add_argument("--timeout", type=float, default=60.0, help="seconds per page (default 60)")
    args = parser.parse_args()

    if args.out is not None:
        args.out.mkdir(parents=True, exist_ok=True)
    paths = sorted(args.folder.glob("*.html"))
    if not paths:
        sys.exit(f"no .html files in {args.folder}")
    for path in paths:
        if path.name.startswith("adv-avatar") and not args.hostile:
            print(f"{path.name:20} skipped: quadratic for a backtracking engine (--hostile runs it)")
            continue
        # In a process of its own, so that a page that takes too long can be stopped.
        results = multiprocessing.Queue()
        worker = multiprocessing.Process(
            target=rewrite_file, args=(path, args.host, args.out, results))
        worker.start()
        worker.join(args.timeout)
        if worker.is_alive():
            worker.terminate()
            worker.join()
            print(f"{path.name:20} stopped after {args.timeout:.0f} s")
            continue
        if worker.exitcode != 0:
            print(f"{path.name:20} failed (exit code {worker.exitcode})")
            continue
        seconds = results.get()
        megabytes = path.stat().st_size / 1e6
        print(f"{path.name:20} {megabytes / seconds:9.1f} MB/s  ({seconds * 1e3:.1f} ms)")


if __name__ == "__main__":
    main()
