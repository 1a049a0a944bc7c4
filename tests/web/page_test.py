#!/usr/bin/python3
"""The page in headless Chromium: problems entered through its fields give the
lines reckondo-solve prints, and Stop, bad input, the generators, the link and
the targets map work as a player uses them.

    page_test.py WEB-DIR RECKONDO-SOLVE
"""

import functools
import http.server
import os
import subprocess
import sys
import threading
import unittest

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

WEB_DIR = SOLVE = None
# Generous: a loaded machine runs several builds beside the browser.
WAIT = int(os.environ.get("PAGE_TEST_WAIT", "120"))


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def start_server(root):
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(QuietHandler, directory=root))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def start_browser(width=1200, height=900):
    options = webdriver.ChromeOptions()
    options.binary_location = '/usr/bin/chromium'
    for arg in ('--headless=new', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage',
                f'--window-size={width},{height}'):
        options.add_argument(arg)
    return webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)


def solve(args):
    """reckondo-solve's lines, count, in-all count and both sides for args."""
    r = subprocess.run([SOLVE, '--count-all', '--both-sides', *args], capture_output=True, text=True,
                       env={**os.environ, 'LC_ALL': 'C'}, timeout=600, check=True)
    out = r.stdout.split('\n')[:-1]
    err = r.stderr.split('\n')[:-1]
    sides = [line for line in out if line.startswith(('Below: ', 'Above: '))]
    lines = [line for line in out if line not in sides]
    count = err[0] if err[0].endswith('displayed') else ''
    # The page, as the window, says nothing of the count in all when nothing is exact.
    in_all = next((line.split()[0] for line in err if line.endswith(' solutions in all')), None) if count else None
    return {'lines': lines, 'count': count, 'in_all': in_all, 'sides': sides, 'time': err[-1]}


class Page:
    """The page's controls, used as a player would."""

    def __init__(self, driver, base):
        self.d = driver
        self.base = base

    def open(self, query=''):
        self.d.get(self.base + 'index.html' + query)
        self.wait(lambda d: d.find_element(By.TAG_NAME, 'body').get_attribute('data-ready') == '1')

    def el(self, id_):
        return self.d.find_element(By.ID, id_)

    def wait(self, condition, timeout=WAIT):
        return WebDriverWait(self.d, timeout).until(condition)

    def text(self, id_):
        return self.d.execute_script('return document.getElementById(arguments[0]).textContent', id_)

    def state(self):
        return self.d.find_element(By.TAG_NAME, 'body').get_attribute('data-search')

    def type(self, id_, value):
        e = self.el(id_)
        e.send_keys(Keys.CONTROL, 'a')
        e.send_keys(Keys.DELETE)
        e.send_keys(str(value))

    def check(self, id_, on):
        e = self.el(id_)
        if e.is_selected() != on:
            e.click()

    def enter(self, values, target, ops='+-*/', use_all=False, filter_=True, max_=10):
        Select(self.el('Nbrvarsedt')).select_by_visible_text(str(len(values)))
        for i, v in enumerate(values, 1):
            self.type(f'V{i}Edt', v)
        self.type('TargetEdt', target)
        for box, sym in (('PlusBox', '+'), ('MinusBox', '-'), ('TimesBox', '*'), ('DivideBox', '/')):
            self.check(box, sym in ops)
        self.check('UseAllBox', use_all)
        self.check('Filterbox', filter_)
        self.type('MaxToShow', max_)

    def evaluate(self):
        self.el('EvalBtn').click()
        self.wait_done()

    def wait_done(self):
        self.wait(lambda d: self.state() == 'done')

    def results(self):
        sides = self.text('Sides')
        in_all = self.text('AllCountlbl')
        return {
            'lines': self.text('Memo2').split('\n'),
            'count': self.text('Countlbl'),
            'in_all': in_all.split()[1].replace(',', '') if in_all else None,
            'sides': sides.split('\n') if sides else [],
            'time': self.text('Timelbl'),
        }


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = start_server(WEB_DIR)
        cls.driver = start_browser()
        cls.page = Page(cls.driver, f'http://127.0.0.1:{cls.server.server_port}/')
        cls.page.open()

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.shutdown()
        cls.server.server_close()

    def assertSameAsSolver(self, got, args):
        want = solve(args)
        self.assertEqual(got['lines'], want['lines'], args)
        self.assertEqual(got['count'], want['count'], args)
        self.assertEqual(got['in_all'], want['in_all'], args)
        self.assertEqual(got['sides'], want['sides'], args)
        # The time differs; the expressions of the largest size do not.
        self.assertEqual(got['time'].split(',', 1)[1], want['time'].split(',', 1)[1], args)

    def test_lines_match_the_solver(self):
        # (values, target, ops, use all, filter, max)
        table = [
            ([25, 50, 75, 100, 3, 6], 952, '+-*/', False, True, 10),        # the game's problem
            ([25, 50, 75, 100, 3, 6], 952, '+-*/', False, True, 1),         # the maximum stops it: in all counted
            ([1, 2, 3], 9999, '+-*/', False, True, 10),                     # unreachable: Closest, below and above
            ([5, 5, 5, 10, 10, 10, 25, 25, 50], 9837, '+-*/', False, True, 1000),  # nine values
            ([25, 50, 75, 100, 3, 6], 952, '+-*/', True, True, 10),         # use all
            ([1, 1, 2, 3], 6, '+-*/', True, False, 1000),                   # use all, no filter, a count line
            ([2, 3, 4, 5], 120, '*', False, True, 10),                      # one operator
            ([7, 8, 9], 3, '/', False, True, 10),                           # one operator, nothing exact
            ([0, 0, 5], 0, '+-*/', False, True, 50),                        # zeros
            ([0, -5, 7, -999], -35, '+-*/', False, False, 20),              # zero and negatives
            ([0], 4, '+-', False, True, 10),                                # one value, unreachable
        ]
        for values, target, ops, use_all, filt, mx in table:
            with self.subTest(values=values, target=target, ops=ops, use_all=use_all, filter=filt, max=mx):
                self.page.enter(values, target, ops, use_all, filt, mx)
                self.page.evaluate()
                args = ['-t', str(target), '-o', ops, '-m', str(mx)]
                if use_all:
                    args.append('-a')
                if not filt:
                    args.append('--no-filter')
                self.assertSameAsSolver(self.page.results(), [*args, '--', *map(str, values)])

    def test_no_operator_is_refused_with_the_message(self):
        self.page.enter([1, 2], 3, ops='')
        self.page.evaluate()
        self.assertEqual(self.page.text('InputError'), 'No operations selected')

    def test_bad_input_says_which_field(self):
        cases = [
            ('V2Edt', 'abc', 'Value 2: enter a whole number from \u2212999 to 999.'),
            ('V1Edt', '1000', 'Value 1: 1000 is out of range; enter a whole number from \u2212999 to 999.'),
            ('TargetEdt', '-10000', 'Target: -10000 is out of range; enter a whole number from \u22129999 to 9999.'),
            ('TargetEdt', '', 'Target: enter a whole number from \u22129999 to 9999.'),
            ('MaxToShow', '0', 'Max solutions to show: 0 is out of range; enter a whole number from 1 to 1000.'),
        ]
        for field, value, message in cases:
            with self.subTest(field=field, value=value):
                self.page.enter([25, 50, 75, 100, 3, 6], 952)
                self.page.evaluate()
                before = self.page.text('Memo2')
                self.page.type(field, value)
                self.page.el('EvalBtn').click()
                self.page.wait(lambda d: self.page.text('InputError') == message)
                self.assertEqual(self.page.el(field).get_attribute('aria-invalid'), 'true')
                self.assertEqual(self.driver.switch_to.active_element, self.page.el(field))
                self.assertEqual(self.page.text('Memo2'), before)
        # Put right, the same fields evaluate, and the message goes.
        self.page.enter([25, 50, 75, 100, 3, 6], 952)
        self.page.evaluate()
        self.assertFalse(self.page.el('InputError').is_displayed())

    def open_walking(self):
        # The value reasoning answers nine ones at once; the walk alone takes seconds.
        self.page.open('?walk=1')
        self.addCleanup(self.page.open)

    def test_keyboard_enter_evaluates_and_escape_stops(self):
        self.open_walking()
        self.page.enter([1] * 9, 0, ops='+-', use_all=True)
        self.page.el('TargetEdt').send_keys(Keys.ENTER)
        # Stop takes Evaluate's place, and the focus, once the search has gone on a moment.
        self.page.wait(lambda d: self.page.state() == 'running' and self.page.el('StopBtn').is_displayed())
        self.assertFalse(self.page.el('EvalBtn').is_displayed())
        self.page.wait(lambda d: self.page.text('ProgressText'))
        self.assertEqual(self.driver.switch_to.active_element, self.page.el('StopBtn'))
        self.driver.switch_to.active_element.send_keys(Keys.ESCAPE)
        self.page.wait(lambda d: self.page.state() == 'stopped')
        self.assertTrue(self.page.el('EvalBtn').is_displayed())
        self.assertFalse(self.page.el('StopBtn').is_displayed())

    def test_stop_ends_a_long_search_and_the_next_one_runs(self):
        # Nine ones never make 0 with an odd count of them: the walk goes through all.
        self.open_walking()
        self.page.enter([1] * 9, 0, ops='+-', use_all=True)
        self.page.el('EvalBtn').click()
        # Progress shows while it runs.
        self.page.wait(lambda d: self.page.state() == 'running' and self.page.text('ProgressText')
                       and self.page.el('StopBtn').is_displayed())
        self.assertIn('size 9', self.page.text('ProgressText'))
        self.page.el('StopBtn').click()
        self.page.wait(lambda d: self.page.state() == 'stopped')
        self.assertEqual(self.page.text('Statuslbl'), 'Stopped in size 9 of 9: the search did not finish')
        # What it showed stays: the closest pair's two lines, nothing being exact.
        self.assertEqual(len(self.page.text('Memo2').split('\n')), 2)
        # The next search gets a fresh engine and the solver's lines.
        self.page.enter([25, 50, 75, 100, 3, 6], 952)
        self.page.evaluate()
        self.assertSameAsSolver(self.page.results(), ['-t', '952', '25', '50', '75', '100', '3', '6'])

    def visible_values(self):
        return [int(self.page.el(f'V{i}Edt').get_attribute('value'))
                for i in range(1, 10) if self.page.el(f'V{i}Edt').is_displayed()]

    def test_generate_2_deals_by_the_games_rules(self):
        pool = [i for i in range(1, 11) for _ in (0, 1)] + [25, 50, 75, 100]
        self.page.check('SolvableBox', False)
        Select(self.page.el('Nbrvarsedt')).select_by_visible_text('3')
        for _ in range(20):
            self.page.el('Gen2Btn').click()
            values = self.visible_values()
            self.assertEqual(len(values), 6)
            for v in set(values):
                self.assertLessEqual(values.count(v), pool.count(v), values)
            self.assertTrue(100 <= int(self.page.el('TargetEdt').get_attribute('value')) <= 999)
        # Hidden fields were reset to 7, 8, 9 by the change to six values.
        self.assertEqual([self.page.el(f'V{i}Edt').get_attribute('value') for i in (7, 8, 9)], ['7', '8', '9'])

    def test_generate_1_with_solvable_targets_only(self):
        Select(self.page.el('Nbrvarsedt')).select_by_visible_text('4')
        self.page.check('SolvableBox', True)
        try:
            for _ in range(5):
                self.page.el('Gen1Btn').click()
                self.page.wait(lambda d: 'Looking' not in self.page.text('Countlbl'))
                values = self.visible_values()
                self.assertEqual(len(values), 4)
                self.assertTrue(all(10 <= v <= 99 for v in values), values)
                target = int(self.page.el('TargetEdt').get_attribute('value'))
                self.assertTrue(10 <= target <= 369, target)
                if self.page.text('Countlbl') == 'None of 100 solvable':
                    continue
                self.page.evaluate()
                self.assertTrue(self.page.text('Countlbl').endswith('displayed'), (values, target))
        finally:
            self.page.check('SolvableBox', False)

    def test_link_carries_the_problem_and_solves_it_on_load(self):
        self.page.enter([-5, 0, 7, 12], 77, ops='+*', use_all=True, filter_=False, max_=3)
        self.page.el('LinkBtn').click()
        url = self.page.el('LinkHref').get_attribute('href')
        self.assertIn('?v=-5,0,7,12&t=77&ops=+*&all=1&filter=0&max=3', url)
        self.page.open('?v=1,2&t=3')  # somewhere else first
        self.page.wait_done()
        self.driver.get(url)
        self.page.wait(lambda d: self.page.state() == 'done')
        self.assertEqual(self.visible_values(), [-5, 0, 7, 12])
        self.assertSameAsSolver(self.page.results(),
                                ['-t', '77', '-o', '+*', '-a', '--no-filter', '-m', '3', '--', '-5', '0', '7', '12'])
        # The address the About text shows.
        self.page.open('?v=25,50,75,100,3,6&t=952&ops=+-*/&all=0&max=10')
        self.page.wait_done()
        self.assertSameAsSolver(self.page.results(), ['-t', '952', '25', '50', '75', '100', '3', '6'])

    def test_bad_address_says_what_is_wrong(self):
        cases = [
            ('?v=1,2,x&t=5', 'Value 3: enter a whole number from \u2212999 to 999.'),
            ('?v=1,2,3,4,5,6,7,8,9,10&t=5', 'The address gives 10 values; a problem has 1 to 9.'),
            ('?v=1,2&t=5&ops=+q', 'The address\u2019s operators hold "q"; use any of + - * /.'.replace('\u2019', "'")),
        ]
        for query, message in cases:
            with self.subTest(query=query):
                self.page.open(query)
                self.page.wait(lambda d: self.page.text('InputError') == message)
                self.assertIsNone(self.page.state())
        self.page.open()

    def test_targets_map_matches_the_solver_and_a_click_evaluates(self):
        self.page.enter([25, 50, 75, 100, 3, 6], 0)
        self.page.el('TargetsBtn').click()
        self.page.type('FromEdt', 940)
        self.page.type('ToEdt', 960)
        self.page.el('ShowBtn').click()
        self.page.wait(lambda d: self.page.text('TargetsInfo').endswith('counted'))
        r = subprocess.run([SOLVE, '--targets', '940..960', '25', '50', '75', '100', '3', '6'],
                           capture_output=True, text=True, check=True)
        rows = [line.split('\t') for line in r.stdout.split('\n')[1:-1]]
        cells = self.driver.find_elements(By.CSS_SELECTOR, '#TargetGrid .cell')
        self.assertEqual(len(cells), len(rows))
        for cell, (target, count, below, above) in zip(cells, rows):
            self.assertEqual(cell.get_attribute('data-target'), target)
            self.assertEqual(cell.get_attribute('data-reach'), 'found' if int(count) > 0 else 'none')
            self.assertEqual(cell.get_attribute('data-count'), count)
            title = cell.get_attribute('title')
            if below:
                self.assertIn(f'{below} below', title)
            if above:
                self.assertIn(f'{above} above', title)
        # Reached cells are coloured, unreached ones grey under a hatch, as in the window.
        found = {c.get_attribute('data-reach'): c for c in cells}
        g = [int(x) for x in found['found'].value_of_css_property('background-color').split('(')[1].split(')')[0].split(',')[:3]]
        self.assertGreater(g[1], g[0])
        miss = found['none'].value_of_css_property('background-image')
        self.assertIn('repeating-linear-gradient', miss)
        grey = [int(x) for x in found['none'].value_of_css_property('background-color').split('(')[1].split(')')[0].split(',')[:3]]
        self.assertEqual(len(set(grey)), 1)
        # A click sets the target and evaluates it.
        self.driver.find_element(By.CSS_SELECTOR, '#TargetGrid .cell[data-target="952"]').click()
        self.page.wait_done()
        self.assertEqual(self.page.el('TargetEdt').get_attribute('value'), '952')
        self.assertSameAsSolver(self.page.results(), ['-t', '952', '25', '50', '75', '100', '3', '6'])
        # By keyboard: the grid's cursor and Enter.
        grid = self.page.el('TargetGrid')
        grid.send_keys(Keys.HOME)
        grid.send_keys(Keys.ARROW_RIGHT)
        grid.send_keys(Keys.ENTER)
        self.page.wait(lambda d: self.page.el('TargetEdt').get_attribute('value') == '941')
        self.page.wait_done()
        # Another draw in the fields: the map says whose it is and a click evaluates nothing.
        self.page.type('V6Edt', 7)
        self.assertEqual(self.page.text('TargetsStaleText'),
                         'The problem has changed: these are the targets of 25 50 75 100 3 6 (+ \u2212 \u00d7 \u00f7).')
        self.driver.find_element(By.CSS_SELECTOR, '#TargetGrid .cell[data-target="950"]').click()
        self.assertEqual(self.page.el('TargetEdt').get_attribute('value'), '941')
        # Back to the map's draw, or refreshed for the new one, it answers again.
        self.page.type('V6Edt', 6)
        self.assertFalse(self.page.el('TargetsStale').is_displayed())
        self.page.type('V6Edt', 7)
        self.page.el('RefreshBtn').click()
        self.assertFalse(self.page.el('TargetsStale').is_displayed())
        self.page.wait(lambda d: self.page.text('TargetsInfo').endswith('counted'))
        self.driver.find_element(By.CSS_SELECTOR, '#TargetGrid .cell[data-target="950"]').click()
        self.page.wait_done()
        self.assertEqual(self.page.el('TargetEdt').get_attribute('value'), '950')
        self.page.el('CloseTargetsBtn').click()
        self.assertFalse(self.page.el('TargetsView').is_displayed())

    def test_help_and_about_are_there(self):
        for id_, words in (('Help', 'Use all input values'), ('About', 'WebAssembly')):
            with self.subTest(section=id_):
                section = self.page.el(id_)
                section.find_element(By.TAG_NAME, 'summary').click()
                self.assertIn(words, section.text)


class NarrowScreenTest(unittest.TestCase):
    def test_page_fits_a_360_pixel_screen(self):
        server = start_server(WEB_DIR)
        driver = start_browser(360, 740)
        try:
            page = Page(driver, f'http://127.0.0.1:{server.server_port}/')
            page.open('?v=25,50,75,100,3,6&t=952')
            page.wait_done()
            page.el('TargetsBtn').click()
            page.wait(lambda d: page.text('TargetsInfo').endswith('counted'))
            width = driver.execute_script('return document.documentElement.clientWidth')
            scroll = driver.execute_script('return document.documentElement.scrollWidth')
            self.assertLessEqual(scroll, width)
            for id_ in ('EvalBtn', 'Memo2', 'V6Edt', 'TargetEdt', 'Gen2Btn'):
                rect = page.el(id_).rect
                self.assertLessEqual(rect['x'] + rect['width'], width, id_)
        finally:
            driver.quit()
            server.shutdown()
            server.server_close()


if __name__ == '__main__':
    WEB_DIR, SOLVE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
