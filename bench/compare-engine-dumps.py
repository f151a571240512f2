#!/usr/bin/env python3
"""Compares the engine outputs that two builds' vector-path tests wrote with
TESSALINE_VECTOR_PATH_DUMP set (one folder each): bit for bit, and where they differ, by how
much relative to full scale.
    bench/compare-engine-dumps.py <folder of one build> <folder of the other>"""
import array
import os
import sys


def samples(path):
    kind = 'f' if 'Float' in os.path.basename(path) else 'd'
    values = array.array(kind)
    with open(path, 'rb') as f:
        values.frombytes(f.read())
    return values


def main():
    first, second = sys.argv[1], sys.argv[2]
    names = sorted(n for n in os.listdir(first) if n.endswith('.raw') and os.path.exists(os.path.join(second, n)))
    worst_all = 0.0
    for name in names:
        a, b = samples(os.path.join(first, name)), samples(os.path.join(second, name))
        if len(a) != len(b):
            print(f'{name}: lengths differ ({len(a)} against {len(b)})')
            continue
        if a.tobytes() == b.tobytes():
            print(f'{name}: bit-identical ({len(a)} samples)')
            continue
        differing = [k for k in range(len(a)) if a[k] != b[k]]
        worst = max(abs(a[k] - b[k]) for k in differing)
        worst_all = max(worst_all, worst)
        print(f'{name}: {len(differing)} of {len(a)} samples differ, from sample {differing[0]}'
              f' of {len(a) // 2} per channel, at most by {worst:.3g} of full scale')
    print(f'largest difference: {worst_all:.3g} of full scale')


if __name__ == '__main__':
    main()
