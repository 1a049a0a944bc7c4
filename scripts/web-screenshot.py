#!/usr/bin/python3
"""Pictures of the page in headless Chromium: the game's problem solved with
its targets map open, on a desktop and on a 360-pixel phone.

    scripts/web-screenshot.py [WEB-DIR [OUT-DIR]]   (default build/web, build/screenshots)

docs/web.png is the desktop one.
"""

import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
sys.path.insert(0, os.path.join(ROOT, 'tests', 'web'))
import page_test  # noqa: E402  (the tests' server, browser and page driver)


def shoot(web_dir, path, width, height, targets):
    server = page_test.start_server(web_dir)
    driver = page_test.start_browser(width, height)
    try:
        page = page_test.Page(driver, f'http://127.0.0.1:{server.server_port}/')
        page.open('?v=25,50,75,100,3,6&t=952&ops=+-*/&all=0&max=10')
        page.wait_done()
        if targets:
            page.el('TargetsBtn').click()
            page.wait(lambda d: page.text('TargetsInfo').endswith('counted'))
        driver.execute_script('window.scrollTo(0, 0)')
        driver.save_screenshot(path)
        print(path)
    finally:
        driver.quit()
        server.shutdown()
        server.server_close()


def main():
    web_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'build', 'web')
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, 'build', 'screenshots')
    os.makedirs(out, exist_ok=True)
    shoot(web_dir, os.path.join(out, 'web.png'), 1100, 1000, True)
    shoot(web_dir, os.path.join(out, 'web-phone.png'), 360, 740, False)


if __name__ == '__main__':
    main()
