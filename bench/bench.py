#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs moonpeek's six benchmarks and prints each result beside its goal.

Bodies are generated into a temporary folder and served by nginx on loopback with a config
of ours. Each comparison alternates its two sides within one run and reports the median of
the pairwise ratios with their min and max: single timings on this kind of machine vary too
much to mean anything alone.

    bench.py BUILD_DIR [--rounds N] [--press-rounds N] [--only throughput|catalog] [--raw FILE]

--only throughput runs the two throughput rows alone, --only catalog the hostile catalog's;
--raw writes every round's timings of the throughput rows to FILE as JSON, for a look at how
steady their medians are.
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20
CHUNK = 8097
AGENT = 'My Own Client'  # what the program announces, so its requests are told from curl's
CURL_AGENT = 'curl-bench'
BARE_AGENT = 'bare-reader'
# Rounds of the window against curl as the server times them; docs/benchmarks.md says how
# this number was found from one long run with median-spread.py.
PRESS_ROUNDS = 21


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


PAGE_URL = 'http://localhost/moon/where.html'  # the program's fixed URL, reached by http_proxy
SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'scripts', 'lib')


class Nginx:
    def __init__(self, work, sites):
        """sites: list of root folders; one server per root, each on its own port."""
        self.dir = os.path.join(work, 'nginx')
        self.log = TimingLog(os.path.join(self.dir, 'timing.log'))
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


class TimingLog:
    """nginx's line for each request as it ends (run-nginx's timing.log)."""

    def __init__(self, path):
        self.path = path
        self.seen = 0

    def lines(self):
        try:
            with open(self.path) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def mark(self):
        self.seen = len(self.lines())

    def served_since_mark(self, size):
        """$request_time of every request ended since the mark, in order; each must have
        sent size bytes with status 200."""
        times = []
        for line in self.lines()[self.seen:]:
            seconds, sent, status, _ = line.split(' ', 3)
            if status != '200' or int(sent) < size:
                raise RuntimeError('nginx logged a short or failed reply: ' + line)
            times.append(float(seconds))
        return times

    def wait_request(self, agent, size, timeout):
        """$request_time of the next request from agent ended since the mark, or None. A
        request that failed or sent less than the body is an error: no time is taken from
        it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            lines = self.lines()
            for line in lines[self.seen:]:
                seconds, sent, status, who = line.split(' ', 3)
                if who.strip('"') != agent:
                    continue
                self.seen = len(lines)
                if status != '200' or int(sent) < size:
                    raise RuntimeError('nginx logged a short or failed reply: ' + line)
                return float(seconds)
            time.sleep(0.02)
        return None


def cpu_ticks(pid):
    with open('/proc/%d/stat' % pid) as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime and stime


def wait_idle(pid, quiet=0.3, timeout=30):
    """Until the process has used no CPU for `quiet` seconds: the window has shown the text
    and the next round does not share the machine with it."""
    deadline = time.monotonic() + timeout
    last = cpu_ticks(pid)
    while time.monotonic() < deadline:
        time.sleep(quiet)
        now = cpu_ticks(pid)
        if now == last:
            return
        last = now


def form_places():
    """Button1's centre, as the end-to-end tests find it."""
    out = subprocess.run(['bash', '-c', 'source "$1"; form_centre Button1',
                          'bash', os.path.join(SCRIPTS, 'desktop.sh')],
                         check=True, capture_output=True, text=True)
    return out.stdout.split()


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


def fetch_seconds(fetch, url, env, warm):
    """FetchPageText's own wall time, without the bench program's start-up or what it sets
    up once: the page at warm is fetched first, untimed, as curl's time_total leaves out its
    own set-up."""
    out = subprocess.run([fetch, url, warm], check=True, env=env, capture_output=True,
                         text=True)
    return json.loads(out.stdout)['seconds']


def curl_seconds(url, env):
    """curl's own wall time for the transfer, without its start-up."""
    out = subprocess.run(['curl', '-s', '-o', '/dev/null', '-w', '%{time_total}', url],
                         check=True, env=env, capture_output=True, text=True)
    return float(out.stdout)


def pair_seconds(fetch, url, env, warm, i):
    """FetchPageText's time and curl's for one pair; which goes first alternates with i."""
    if i % 2 == 0:
        f = fetch_seconds(fetch, url, env, warm)
        c = curl_seconds(url, env)
    else:
        c = curl_seconds(url, env)
        f = fetch_seconds(fetch, url, env, warm)
    return f, c


def pair_ratio(fetch, url, env, warm, i):
    f, c = pair_seconds(fetch, url, env, warm, i)
    return f / c


def press_server_seconds(moonpeek, env, log, size, places):
    """nginx's time for the page a press of Button1 fetches, in a window started for it."""
    x, y = places
    log.mark()
    window = subprocess.Popen([moonpeek], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        # Its only window while no error report is up, found by the PID the toolkit sets.
        found = subprocess.run(['xdotool', 'search', '--sync', '--onlyvisible', '--pid',
                                str(window.pid)], env=env, check=True, capture_output=True,
                               text=True, timeout=30)
        wid = found.stdout.split()[0]
        # A click that lands before the window takes input is lost; the fetch of 1 GiB takes
        # about a second, so no line after ten means the press did not happen.
        for _ in range(3):
            subprocess.run(['xdotool', 'mousemove', '--window', wid, x, y, 'click', '1'],
                           env=env, check=True)
            seconds = log.wait_request(AGENT, size, timeout=10)
            if seconds is not None:
                wait_idle(window.pid)
                return seconds
        raise RuntimeError('three presses of Button1 fetched nothing')
    finally:
        window.terminate()
        window.wait()


def curl_server_seconds(url, env, log, size):
    """nginx's time for the same page fetched by curl."""
    log.mark()
    subprocess.run(['curl', '-s', '-o', '/dev/null', '-A', CURL_AGENT, url], check=True,
                   env=env)
    seconds = log.wait_request(CURL_AGENT, size, timeout=10)
    if seconds is None:
        raise RuntimeError('nginx logged no line for curl\'s request')
    return seconds


def hostile_catalog(path, size):
    """A .mo file of about `size` bytes whose entries all name the same text: half of it is
    the two tables, half one text; each original is a different tail of the text, every
    translation the whole of it. Returns the text of one entry's original."""
    length = size // 2
    count = size // 32
    header = b'Content-Type: text/plain; charset=UTF-8\n'
    entries = count + 1
    originals = 28
    translations = originals + 8 * entries
    header_at = translations + 8 * entries
    text_at = header_at + len(header) + 1
    out = [struct.pack('<7I', 0x950412de, 0, entries, originals, translations, 0, 0),
           struct.pack('<2I', 0, header_at - 1)]
    out += [struct.pack('<2I', length - i, text_at + i) for i in range(count)]
    out.append(struct.pack('<2I', len(header), header_at))
    out.append(struct.pack('<2I', length, text_at) * count)
    data = bytearray(b''.join(out))
    data[-1] = 0  # the empty original's NUL: the last byte of the tables
    data += header + b'\0' + b'a' * length + b'\0'
    with open(path, 'wb') as f:
        f.write(data)
    return 'a' * (length - 7)


def catalog_rows(build, work, rounds):
    """6. Reading a hostile catalog and one look-up in it, at 1, 4 and 16 MiB."""
    bench = os.path.join(build, 'bench', 'catalog-bench')
    seconds, growth = {}, {}
    for mib in (1, 4, 16):
        path = os.path.join(work, f'hostile-{mib}.mo')
        # Just under the reader's 16 MiB limit, for the largest.
        text = os.path.join(work, 'text')
        with open(text, 'w') as f:
            f.write(hostile_catalog(path, mib * MIB - 4096))
        times, peaks = [], []
        for _ in range(rounds):
            out = json.loads(subprocess.run([bench, path, text], check=True,
                                            capture_output=True, text=True).stdout)
            if not (out['read'] and out['found']):
                raise RuntimeError(f'catalog-bench did not read {path} or find its text')
            times.append(out['seconds'])
            peaks.append(out['peak_growth_kib'])
        seconds[mib] = statistics.median(times)
        growth[mib] = statistics.median(peaks) / 1024
        os.unlink(path)
        os.unlink(text)
    per_mib = [seconds[m] / m for m in (1, 4, 16)]
    linear = per_mib[2] / per_mib[0]
    most = max(growth[m] / m for m in (1, 4, 16))
    return [
        ('6. Hostile catalog, entries sharing one text: time a MiB at 16 MiB / at 1 MiB',
         f'{linear:.2f}', 'at most 2', linear <= 2),
        ('   read and one look-up at 1, 4, 16 MiB',
         '; '.join(f'{seconds[m] * 1000:.1f} ms' for m in (1, 4, 16)) + ' (medians)',
         '(reported)', None),
        ('   peak memory growth / file size, the largest of the three',
         f'{most:.2f} ({growth[16]:.1f} MiB for 16 MiB)', 'at most 2', most <= 2),
    ]


def bare_server_seconds(reader, env, log, size):
    """nginx's time for the same page fetched by bench/BareReader.cpp."""
    log.mark()
    subprocess.run([reader, PAGE_URL, BARE_AGENT], check=True, env=env,
                   stdout=subprocess.DEVNULL)
    seconds = log.wait_request(BARE_AGENT, size, timeout=10)
    if seconds is None:
        raise RuntimeError('nginx logged no line for the bare reader\'s request')
    return seconds


def rotation(names, i):
    """The sides in round i's order: each goes first, second and third in turn, and the
    order of the others turns too, so that over six rounds each follows each equally."""
    k = i % len(names)
    order = names[k:] + names[:k]
    return order if (i // len(names)) % 2 == 0 else order[::-1]


def summary(ratios):
    return statistics.median(ratios), min(ratios), max(ratios)


def fmt(triple, unit=''):
    m, lo, hi = triple
    return f'{m:.3f}{unit} (min {lo:.3f}, max {hi:.3f})'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('build')
    parser.add_argument('--rounds', type=int, default=9)
    parser.add_argument('--press-rounds', type=int, default=PRESS_ROUNDS)
    parser.add_argument('--only', choices=['throughput', 'catalog'])
    parser.add_argument('--raw')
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
        catalog = catalog_rows(build, work, rounds) if args.only in (None, 'catalog') else []
        if args.only == 'catalog':
            return report(catalog)
        bodies = os.path.join(work, 'bodies')
        os.makedirs(bodies)
        block = html_block(MIB)
        for name, size in (('1m', MIB), ('128m', 128 * MIB), ('1g', 1024 * MIB)):
            write_body(os.path.join(bodies, name + '.html'), size, block)
        roots = []
        for name, first in (('lines', b'moo\nn'), ('oneline', b'moons')):
            root = os.path.join(work, name)
            os.makedirs(os.path.join(root, 'moon'))
            if not args.only:
                write_body(os.path.join(root, 'moon', 'where.html'), 1024 * MIB,
                           chunked_unit(first))
            roots.append(root)
        # The plain page for the window's own fetch, the same file as the 1 GiB body.
        page = os.path.join(work, 'page')
        os.makedirs(os.path.join(page, 'moon'))
        os.link(os.path.join(bodies, '1g.html'), os.path.join(page, 'moon', 'where.html'))
        roots.append(page)
        subprocess.run(['chmod', '-R', 'a+rX', work], check=True)
        nginx = Nginx(work, [bodies] + roots)
        base = 'http://127.0.0.1:%d/' % nginx.ports[0]
        url = {n: base + n + '.html' for n in ('1m', '128m', '1g')}
        warm = url['1m']  # fetched untimed before each timed fetch of the bench program
        xvfb = Xvfb()
        xenv = dict(env, DISPLAY=xvfb.display)
        xenv.pop('WAYLAND_DISPLAY', None)
        runtime = os.path.join(work, 'runtime')
        os.mkdir(runtime, 0o700)
        xenv['XDG_RUNTIME_DIR'] = runtime
        raw = {}

        # 1. Throughput as the server sees it: nginx's own time for the page, fetched by a
        # press of Button1 in the real window, by curl, and by the bare reader (one GET, one
        # 256 KiB buffer, the bytes thrown away: what the path allows), all through the proxy
        # setting as the program reaches it. The order rotates from round to round, so that
        # no side always meets the machine as another left it.
        size = 1024 * MIB
        penv = dict(xenv, http_proxy='http://127.0.0.1:%d' % nginx.ports[3])
        moonpeek = os.path.join(build, 'src', 'moonpeek')
        reader = os.path.join(build, 'bench', 'bare-reader')
        places = form_places()
        curl_server_seconds(PAGE_URL, penv, nginx.log, size)  # the page into the page cache
        sides = {'window': lambda: press_server_seconds(moonpeek, penv, nginx.log, size, places),
                 'curl': lambda: curl_server_seconds(PAGE_URL, penv, nginx.log, size),
                 'bare': lambda: bare_server_seconds(reader, penv, nginx.log, size)}
        times = {name: [] for name in sides}
        for i in range(args.press_rounds):
            for name in rotation(list(sides), i):
                times[name].append(sides[name]())
        window_times, curl_times, bare_times = times['window'], times['curl'], times['bare']
        raw['window_server'] = window_times
        raw['curl_server'] = curl_times
        raw['bare_server'] = bare_times
        t = summary([w / c for w, c in zip(window_times, curl_times)])
        results.append(('1. Throughput, 1 GiB, as nginx times it: a press of Button1 / curl',
                        fmt(t), 'at most 1.05', t[0] <= 1.05))
        t = summary([w / b for w, b in zip(window_times, bare_times)])
        results.append(('   a press of Button1 / the bare reader', fmt(t), 'at most 1.10',
                        t[0] <= 1.10))
        results.append(('   curl / the bare reader',
                        fmt(summary([c / b for c, b in zip(curl_times, bare_times)])),
                        '(reported)', None))
        results.append(('   nginx\'s time for the press; for curl; for the bare reader',
                        f'{statistics.median(window_times):.3f} s; '
                        f'{statistics.median(curl_times):.3f} s; '
                        f'{statistics.median(bare_times):.3f} s (medians)', '(reported)',
                        None))

        # The same comparison from inside each process: FetchPageText's own wall time in
        # the bench program, curl's time_total.
        pairs = [pair_seconds(fetch, url['1g'], env, warm, i) for i in range(rounds)]
        raw['fetch_inside'] = [f for f, _ in pairs]
        raw['curl_inside'] = [c for _, c in pairs]
        t = summary([f / c for f, c in pairs])
        results.append(('   in-process: FetchPageText / curl time_total', fmt(t), '(reported)',
                        None))
        if args.raw:
            with open(args.raw, 'w') as out:
                json.dump(raw, out, indent=1)
        if args.only == 'throughput':
            return report(results)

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

        # 3. Linear cost: (1 GiB / 128 MiB of FetchPageText) / (same of curl), which is the
        # same as (FetchPageText / curl at 1 GiB) / (FetchPageText / curl at 128 MiB). It is
        # taken in the second form, as the quotient of two medians of pairwise ratios: both
        # sides of a pair meet the machine in the same state, so its drift, which moves the
        # ratio at both sizes alike, cancels. The first form, one quotient of four timings
        # per round, changed by up to 0.3 from one run of 27 rounds to the next here. A 128
        # MiB transfer takes about a twentieth of a second and varies by a factor of two, so
        # it gets three pairs a round. Resampling one run's pairs put the quotient's 90 %
        # range at about 0.12 to 0.23 wide for 27 rounds and 0.08 to 0.17 for 45, against a
        # goal 0.20 wide; hence five rounds for every one of the rows above.
        big, small = [], []
        for i in range(5 * rounds):
            small.extend(pair_ratio(fetch, url['128m'], env, warm, i + k) for k in range(3))
            big.append(pair_ratio(fetch, url['1g'], env, warm, i))
        t_big, t_small = summary(big), summary(small)
        linear = t_big[0] / t_small[0]
        results.append(('3. Linear cost: (1 GiB / 128 MiB of FetchPageText) / (same of curl)',
                        f'{linear:.3f}', 'within 0.90 to 1.10', 0.90 <= linear <= 1.10))
        results.append(('   FetchPageText / curl at 1 GiB; at 128 MiB',
                        f'{fmt(t_big)}; {fmt(t_small)}', '(reported)', None))

        # 4. Start-up until the window is mapped.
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
            nginx.log.mark()
            out = subprocess.run([press, '7'], check=True, env=penv, capture_output=True,
                                 text=True)
            data = json.loads(out.stdout)
            # press-bench fetches the page once, then once a press. What the press took
            # beyond its fetch is measured against nginx's time for the press's own fetch: a
            # fetch made apart varies by more than the rest of the press, which left
            # differences below zero on a busy machine. The client's fetch takes a few
            # milliseconds longer than nginx sees, so this can only overstate the rest.
            served = nginx.log.served_since_mark(1024 * MIB)
            if len(served) != 1 + len(data['rounds']):
                raise RuntimeError('nginx logged %d requests for %d rounds of press-bench'
                                   % (len(served), len(data['rounds'])))
            out = subprocess.run([press, '7', 'bare'], check=True, env=penv, capture_output=True,
                                 text=True)
            data.update(json.loads(out.stdout))
            extra = [r['press'] - f for r, f in zip(data['rounds'], served[1:])]
            t = summary(extra)
            results.append((f'5. Press to text minus the fetch, 1 GiB, {label}', fmt(t, ' s'),
                            'at most 0.25 s', t[0] <= 0.25))
            results.append(('   the memo taking the same text, without a fetch',
                            fmt(summary([r['set_text'] for r in data['rounds']]), ' s'),
                            '(reported)', None))
            results.append(('   a bare QPlainTextEdit taking the same text',
                            fmt(summary(data['bare_seconds']), ' s'), '(reported)', None))
            results.append((f'   window growth for its {data["text_chars"]} characters',
                            f'{data["form_growth_kib"] / 1024:.1f} MiB; a bare QPlainTextEdit: '
                            f'{data["bare_growth_kib"] / 1024:.1f} MiB', '(reported)', None))
        results.extend(catalog)
    finally:
        if xvfb:
            xvfb.stop()
        if nginx:
            nginx.stop()
        shutil.rmtree(work, ignore_errors=True)
    return report(results)


def report(results):
    print()
    print('| benchmark | result | goal | met |')
    print('|---|---|---|---|')
    for name, result, goal, met in results:
        mark = '' if met is None else ('yes' if met else 'NO')
        print(f'| {name} | {result} | {goal} | {mark} |')
    return 0


if __name__ == '__main__':
    sys.exit(main())
