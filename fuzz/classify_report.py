#!/usr/bin/python3
"""Reads a sanitizer or libFuzzer report on stdin and says whose code failed.

The frame that counts is the top one after the sanitizer runtime, libFuzzer, libc and libstdc++
(raise, abort, memcpy, malloc, the terminate handler, ...). When it lies in a third-party library
listed in THIRD_PARTY the report is a known third-party failure (exit 0); anything else, a report
without frames included, is ours (exit 1). Leak reports count every leak's stack.
Prints one line: "third-party: <frame>" or "ours: <frame>".
"""
import re
import sys

THIRD_PARTY = re.compile(r"libhdf5|libmatio")
RUNTIME_FUNCTION = re.compile(
    r" in (__asan|__interceptor|___interceptor|__sanitizer|__ubsan|__lsan|__interception|fuzzer::"
    r"|__GI_|__libc_|__pthread|__mem|__str|__cxa_|__cxxabiv1|__gnu_cxx::__verbose_terminate_handler"
    r"|std::terminate|_Unwind"
    r"|(pthread_kill|raise|abort|malloc|calloc|realloc|free|posix_memalign|aligned_alloc|memalign"
    r"|operator new|operator delete|mem(cpy|move|set|cmp)|str(len|cmp|ncmp|dup))\b)")
RUNTIME_LOCATION = re.compile(r"compiler-rt|libc\.so|libstdc\+\+|libgcc_s|libFuzzer|/fuzzer/Fuzzer|sysdeps/|csu/")
FRAME = re.compile(r"^\s*#(\d+) 0x[0-9a-f]+ (.*)$")


def stacks(lines):
    """The report's stack traces, each a list of frame texts."""
    current = []
    for line in lines:
        m = FRAME.match(line)
        if m:
            if m.group(1) == "0" and current:
                yield current
                current = []
            current.append(m.group(2))
        elif current:
            yield current
            current = []
    if current:
        yield current


def top_frame(stack):
    for frame in stack:
        if not RUNTIME_FUNCTION.search(" " + frame) and not RUNTIME_LOCATION.search(frame):
            return frame
    return None


def main():
    lines = sys.stdin.read().splitlines()
    found = list(stacks(lines))
    is_leak = any("LeakSanitizer: detected memory leaks" in line for line in lines)
    considered = found if is_leak else found[:1]
    verdict, where = "third-party", None
    for stack in considered:
        frame = top_frame(stack)
        if frame is None or not THIRD_PARTY.search(frame):
            verdict, where = "ours", frame
            break
        where = frame
    if not considered:
        verdict, where = "ours", "no stack in the report"
    print(f"{verdict}: {where}")
    return 0 if verdict == "third-party" else 1


if __name__ == "__main__":
    sys.exit(main())
