#!/usr/bin/env python3
"""junit_cases.py FILE: prints the name of each test case of a junit report,
one a line, after reading the whole file with an XML parser; exits 1 with
the parser's message when the file is not well-formed or holds no test
suite."""
import sys
import xml.etree.ElementTree as ElementTree


def main() -> int:
    if len(sys.argv) != 2:
        print("usage: junit_cases.py FILE", file=sys.stderr)
        return 2
    try:
        root = ElementTree.parse(sys.argv[1]).getroot()
    except (ElementTree.ParseError, OSError) as error:
        print(f"{sys.argv[1]}: {error}", file=sys.stderr)
        return 1
    if root.tag not in ("testsuite", "testsuites"):
        print(f"{sys.argv[1]}: the root is <{root.tag}>, not a test suite",
              file=sys.stderr)
        return 1
    for case in root.iter("testcase"):
        print(case.get("name", ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
