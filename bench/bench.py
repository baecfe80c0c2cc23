#!/usr/bin/env python3
"""Runs moonpeek's five benchmarks and prints each result beside its goal.

Bodies are generated into a temporary folder and served by nginx on loopback with a config
of ours. Each comparison alternates its two sides within one run and reports the median of
the pairwise ratios with their min and max: single timings on this kind of machine vary too
much to mean anything alone.

    bench.py BUILD_DIR [--rounds N]
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20
CHUNK = 8097


def html_block(size):
    """ASCII text like a large HTML page: words, spaces and line breaks."""
    line = ('<p class="moon">The Moon rises about fifty minutes later every day; '
            'tonight look east after sunset, near the bright planet.</p>\n')
    block = (line * (size // len(line) + 1))[:size]
    return block.encode()


def write_body(path, size, unit):
    with open(path, 'wb') as out:
        written = 0
        while written < size:
            piece = unit[:size - written]
            out.write(piece)
            written += len(piece)


def chunked_unit(first_five):
    """One chunk of the read size whose first five bytes are given."""
    filler = html_block(CHUNK - 5)
    return first_five + filler


SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'scripts', 'lib')


class Nginx:
    def __init__(self, work, sites):
        """sites: list of root folders; one server per root, each on its own port."""
        self.dir = os.path.join(work, 'nginx')
        self.ports = [free_port() for _ in sites]
        pairs = [str(x) for port, root in zip(self.ports, sites) for x in (port, root)]
        # The run command's and the end-to-end tests' server, with its config.
        self.process = subprocess.Popen(
            ['bash', os.path.join(SCRIPTS, 'run-nginx'), self.dir] + pairs)
        for _ in range(100):
            if all(port_open(p) for p in self.ports):
                return
            time.sleep(0.05)
        raise RuntimeError('nginx did not start; see %s/error.log' % self.dir)

    def stop(self):
        self.process.terminate()
        self.process.wait()


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def port_open(port):
    import socket
    with socket.socket() as s:
        return s.connect_ex(('127.0.0.1', port)) == 0


class Xvfb:
    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ['bash', os.path.join(SCRIPTS, 'run-xvfb'), str(write)],
            pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.display = ':' + f.readline().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait()


def fetch_seconds(fetch, url, env):
    """FetchPageText's own wall time, without the bench program's start-up."""
    out = subprocess.run([fetch, url], check=True, env=env, capture_output=True, text=True)
    return json.loads(out.stdout)['seconds']


def curl_seconds(url, env):
    """curl's own wall time for the transfer, without its start-up."""
    out = subprocess.run(['curl', '-s', '-o', '/dev/null', '-w', '%{time_total}', url],
                         check=True, env=env, capture_output=True, text=True)
    return float(out.stdout)


def summary(ratios):
    return statistics.median(ratios), min(ratios), max(ratios)


def fmt(triple, unit=''):
    m, lo, hi = triple
    return f'{m:.3f}{unit} (min {lo:.3f}, max {hi:.3f})'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('build')
    parser.add_argument('--rounds', type=int, default=9)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    fetch = os.path.join(build, 'bench', 'fetch-bench')
    rounds = max(7, args.rounds)
    env = {k: v for k, v in os.environ.items()
           if k.lower() not in ('http_proxy', 'https_proxy', 'no_proxy', 'all_proxy')}

    work = tempfile.mkdtemp(prefix='moonpeek-bench.')
    os.chmod(work, 0o755)
    results = []
    nginx = xvfb = None
    try:
        bodies = os.path.join(work, 'bodies')
        os.makedirs(bodies)
        block = html_block(MIB)
        for name, size in (('1m', MIB), ('128m', 128 * MIB), ('1g', 1024 * MIB)):
            write_body(os.path.join(bodies, name + '.html'), size, block)
        roots = []
        for name, first in (('lines', b'moo\nn'), ('oneline', b'moons')):
            root = os.path.join(work, name)
            os.makedirs(os.path.join(root, 'moon'))
            write_body(os.path.join(root, 'moon', 'where.html'), 1024 * MIB, chunked_unit(first))
            roots.append(root)
        subprocess.run(['chmod', '-R', 'a+rX', work], check=True)
        nginx = Nginx(work, [bodies] + roots)
        base = 'http://127.0.0.1:%d/' % nginx.ports[0]
        url = {n: base + n + '.html' for n in ('1m', '128m', '1g')}

        # 1. Throughput. Both sides time the transfer itself, from inside the process: the
        # bench program loads Qt with the form's unit, curl loads far less.
        ratios = []
        for _ in range(rounds):
            c = curl_seconds(url['1g'], env)
            f = fetch_seconds(fetch, url['1g'], env)
            ratios.append(f / c)
        t = summary(ratios)
        results.append(('1. Throughput, 1 GiB: FetchPageText / curl', fmt(t), 'at most 1.10',
                        t[0] <= 1.10))

        # 2. Memory of the fetch.
        def peak_kib(u):
            out = subprocess.run(['/usr/bin/time', '-f', '%M', fetch, u], check=True, env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            return int(out.stderr.strip().splitlines()[-1])
        small = statistics.median(peak_kib(url['1m']) for _ in range(3))
        large = statistics.median(peak_kib(url['1g']) for _ in range(3))
        growth = (large - small) / 1024
        results.append(('2. Peak RSS, 1 MiB -> 1 GiB body', f'{small / 1024:.1f} MiB -> '
                        f'{large / 1024:.1f} MiB, grows {growth:.2f} MiB', 'at most 2 MiB',
                        growth <= 2))

        # 3. Linear cost. A 128 MiB transfer takes well under a tenth of a second here, so
        # this comparison gets three times the rounds to steady its median.
        ratios = []
        for _ in range(3 * rounds):
            f128 = fetch_seconds(fetch, url['128m'], env)
            c128 = curl_seconds(url['128m'], env)
            f1g = fetch_seconds(fetch, url['1g'], env)
            c1g = curl_seconds(url['1g'], env)
            ratios.append((f1g / f128) / (c1g / c128))
        t = summary(ratios)
        results.append(('3. Linear cost: (1 GiB / 128 MiB of FetchPageText) / (same of curl)',
                        fmt(t), 'within 0.90 to 1.10', 0.90 <= t[0] <= 1.10))

        # 4. Start-up until the window is mapped.
        xvfb = Xvfb()
        xenv = dict(env, DISPLAY=xvfb.display)
        xenv.pop('WAYLAND_DISPLAY', None)
        timer = os.path.join(build, 'bench', 'map-timer')

        def mapped(program):
            out = subprocess.run([timer, program], check=True, env=xenv, capture_output=True,
                                 text=True)
            return float(out.stdout.strip())
        programs = {'moonpeek': os.path.join(build, 'src', 'moonpeek'),
                    'curl': os.path.join(build, 'bench', 'bare-window-curl'),
                    'bare': os.path.join(build, 'bench', 'bare-window'),
                    'controls': os.path.join(build, 'bench', 'bare-window-controls')}
        for p in programs.values():
            mapped(p)  # warm the page cache
        to_curl, to_bare, to_controls = [], [], []
        for _ in range(max(15, rounds)):
            m = mapped(programs['moonpeek'])
            c = mapped(programs['curl'])
            b = mapped(programs['bare'])
            k = mapped(programs['controls'])
            to_curl.append(m / c)
            to_bare.append(m / b)
            to_controls.append(m / k)
        t = summary(to_curl)
        results.append(('4. Start-up: moonpeek / bare Qt window with libcurl', fmt(t),
                        'at most 1.10', t[0] <= 1.10))
        results.append(('   moonpeek / bare Qt window without libcurl', fmt(summary(to_bare)),
                        '(reported)', None))
        results.append(('   moonpeek / bare Qt window with libcurl and the same two controls',
                        fmt(summary(to_controls)), '(reported)', None))

        # 5. Press to text, and the window's memory for the text.
        press = os.path.join(build, 'bench', 'press-bench')
        for label, port in (('line breaks in the pieces', nginx.ports[1]),
                            ('one line of ~660,000 characters', nginx.ports[2])):
            penv = dict(xenv, http_proxy='http://127.0.0.1:%d' % port)
            out = subprocess.run([press, '7'], check=True, env=penv, capture_output=True,
                                 text=True)
            data = json.loads(out.stdout)
            out = subprocess.run([press, '1', 'bare'], check=True, env=penv, capture_output=True,
                                 text=True)
            data.update(json.loads(out.stdout))
            extra = [r['press'] - r['fetch'] for r in data['rounds']]
            t = summary(extra)
            results.append((f'5. Press to text minus the fetch, 1 GiB, {label}', fmt(t, ' s'),
                            'at most 0.25 s', t[0] <= 0.25))
            results.append((f'   window growth for its {data["text_chars"]} characters',
                            f'{data["form_growth_kib"] / 1024:.1f} MiB; a bare QPlainTextEdit: '
                            f'{data["bare_growth_kib"] / 1024:.1f} MiB', '(reported)', None))
    finally:
        if xvfb:
            xvfb.stop()
        if nginx:
            nginx.stop()
        shutil.rmtree(work, ignore_errors=True)

    print()
    print('| benchmark | result | goal | met |')
    print('|---|---|---|---|')
    for name, result, goal, met in results:
        mark = '' if met is None else ('yes' if met else 'NO')
        print(f'| {name} | {result} | {goal} | {mark} |')


if __name__ == '__main__':
    sys.exit(main())
