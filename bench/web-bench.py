#!/usr/bin/python3
"""The page's figures in headless Chromium, beside the native solver's:

- each of reckondo-rows' problems searched through the page (Evaluate to the
  last line, in the page's own clock, and the engine's call alone in the
  worker) against whole reckondo-solve processes on one thread, medians of RUNS;
- how soon Stop ends a long search, and how soon the next search can run;
- how soon a freshly loaded page is interactive, and how long a call that does
  nothing takes from the page to the worker and back;
- the size of the .wasm.

    web-bench.py [--runs N] WEB-DIR RECKONDO-SOLVE
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tests', 'web'))
import page_test  # noqa: E402  (the tests' server, browser and page driver)


def rows():
    """The problems of reckondo-rows, read from its own table."""
    with open(os.path.join(HERE, 'SolveRows.cpp')) as f:
        text = f.read()
    table = text[text.index('kRows[]'):]
    table = table[:table.index('};')]
    return re.findall(r'\{"([^"]+)",', table)


def parse(args):
    """Values, target, use all and maximum of a row's options."""
    words = args.split()
    p = {'values': [], 'target': 0, 'use_all': False, 'max_': 10}
    i = 0
    while i < len(words):
        w = words[i]
        if w == '-a':
            p['use_all'] = True
        elif w == '-m':
            i += 1
            p['max_'] = int(words[i])
        elif w == '-t':
            i += 1
            p['target'] = int(words[i])
        else:
            p['values'].append(int(w))
        i += 1
    return p


def native_seconds(solve, args, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run([solve, '--threads', '1', *args.split()], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def page_seconds(page, p, runs):
    """Evaluate to the run's last line as the page sees it, and the engine's
    own part of that in the worker, medians."""
    page.enter(p['values'], p['target'], use_all=p['use_all'], max_=p['max_'])
    seen, engine = [], []
    for _ in range(runs):
        page.evaluate()
        seen.append(float(page.d.execute_script('return document.body.dataset.searchMs')) / 1000)
        engine.append(float(page.d.execute_script('return document.body.dataset.engineMs')) / 1000)
    return statistics.median(seen), statistics.median(engine)


def stop_figures(page, runs):
    """Milliseconds from Stop to the page showing the search stopped, and to
    the next (small) search's last line."""
    to_stopped, to_next = [], []
    for _ in range(runs):
        page.enter([1] * 9, 0, ops='+-', use_all=True)
        page.el('EvalBtn').click()
        page.wait(lambda d: page.state() == 'running' and page.el('StopBtn').is_displayed())
        time.sleep(0.5)  # well inside the nine-value walk
        ms = page.d.execute_script('''
            const t0 = performance.now();
            document.getElementById('StopBtn').click();
            const stopped = document.body.dataset.search === 'stopped' && !document.getElementById('EvalBtn').hidden;
            const t1 = performance.now();
            // 1..6 -> 21, a small problem, entered at once.
            const n = document.getElementById('Nbrvarsedt');
            n.value = '6';
            n.dispatchEvent(new Event('change'));
            document.getElementById('TargetEdt').value = '21';
            for (const b of ['PlusBox', 'MinusBox', 'TimesBox', 'DivideBox']) document.getElementById(b).checked = true;
            document.getElementById('UseAllBox').checked = false;
            document.getElementById('EvalBtn').click();
            return stopped ? t1 - t0 : -1;''')
        page.wait_done()
        to_stopped.append(ms)
        # From the next Evaluate, right after Stop, to its last line: a fresh worker's start included.
        to_next.append(float(page.d.execute_script('return document.body.dataset.searchMs')))
    return statistics.median(to_stopped), statistics.median(to_next)


def hop_ms(page, runs):
    """Milliseconds from the page to the worker and back, a call that does nothing."""
    times = []
    for _ in range(runs):
        times.append(page.d.execute_async_script('''
            const done = arguments[arguments.length - 1];
            const t0 = performance.now();
            worker('search').run('ping', {}, (m) => { if (m.kind === 'end') done(performance.now() - t0); });'''))
    return statistics.median(times)


def load_ms(page, runs):
    times = []
    for _ in range(runs):
        page.open('?fresh=' + str(time.time()))
        times.append(float(page.d.execute_script('return document.body.dataset.readyMs')))
    return statistics.median(times)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--runs', type=int, default=5)
    ap.add_argument('web_dir')
    ap.add_argument('solve')
    a = ap.parse_args()
    page_test.WEB_DIR = a.web_dir
    server = page_test.start_server(a.web_dir)
    driver = page_test.start_browser()
    try:
        page = page_test.Page(driver, f'http://127.0.0.1:{server.server_port}/')
        page.open()
        print(f'page interactive after load: {load_ms(page, a.runs):.0f} ms (median of {a.runs})')
        wasm = os.path.getsize(os.path.join(a.web_dir, 'reckondo-engine.wasm'))
        print(f'reckondo-engine.wasm: {wasm / 1e6:.2f} MB ({wasm} bytes)')
        page.open()
        print(f'page to worker and back, an empty call: {hop_ms(page, 5 * a.runs):.1f} ms (median of {5 * a.runs})')
        print(f'\n{"problem":<45} {"native 1 thread":>15} {"page":>9} {"ratio":>6} {"in worker":>10} {"ratio":>6}')
        for args in rows():
            native = native_seconds(a.solve, args, a.runs)
            web, engine = page_seconds(page, parse(args), a.runs)
            print(f'{args:<45} {native * 1000:>12.1f} ms {web * 1000:>6.1f} ms {web / native:>6.2f}'
                  f' {engine * 1000:>7.1f} ms {engine / native:>6.2f}')
        page.open('?walk=1')  # the value reasoning answers nine ones at once
        stopped, nxt = stop_figures(page, a.runs)
        print(f'\nStop during a nine-value walk: stopped after {stopped:.1f} ms; '
              f'the next search done {nxt:.0f} ms after its Evaluate (medians of {a.runs})')
    finally:
        driver.quit()
        server.shutdown()
        server.server_close()


if __name__ == '__main__':
    main()
