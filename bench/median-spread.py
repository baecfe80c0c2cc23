#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""How steady the median of N pairwise ratios is, from one long run's raw timings.

Resamples N of the run's pairs (with replacement) many times and prints, for each N, the
range that the middle 90 % of those medians fall in: the smallest N whose range is narrow
enough is the number of rounds a benchmark needs on this machine.

    bench.py BUILD --only throughput --press-rounds 61 --raw raw.json
    median-spread.py raw.json [N ...]
"""
import json
import random
import statistics
import sys


def main():
    with open(sys.argv[1]) as f:
        raw = json.load(f)
    sizes = [int(n) for n in sys.argv[2:]] or [5, 9, 15, 21, 31]
    rng = random.Random(16)  # the same resamples every time, so a rerun prints the same
    for name, mine, theirs in (('window / curl, as nginx times them', 'window_server',
                                'curl_server'),
                               ('FetchPageText / curl, inside each', 'fetch_inside',
                                'curl_inside')):
        if mine not in raw:
            continue
        ratios = [a / b for a, b in zip(raw[mine], raw[theirs])]
        print(f'{name}: {len(ratios)} pairs, median {statistics.median(ratios):.3f}, '
              f'min {min(ratios):.3f}, max {max(ratios):.3f}')
        for n in sizes:
            medians = sorted(statistics.median(rng.choices(ratios, k=n)) for _ in range(4000))
            low, high = medians[len(medians) // 20], medians[-len(medians) // 20 - 1]
            print(f'  {n:3d} rounds: 90 % of medians within {low:.3f} .. {high:.3f} '
                  f'(width {high - low:.3f})')


if __name__ == '__main__':
    sys.exit(main())
