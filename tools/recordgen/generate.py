#!/usr/bin/env python3
"""Generates C++ records and their type descriptions from record schemas. See docs/records.md."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from recordgen.driver import main  # noqa: E402

if __name__ == '__main__':
    sys.exit(main())
