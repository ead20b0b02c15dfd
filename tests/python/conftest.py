"""What the Python module's tests share."""
import locale

import pytest


@pytest.fixture
def in_locale():
    """Sets the process's locale for one test and puts the old one back."""
    saved = locale.setlocale(locale.LC_ALL)

    def use(name):
        try:
            locale.setlocale(locale.LC_ALL, name)
        except locale.Error:
            pytest.skip("the locale %s is not installed" % name)

    yield use
    locale.setlocale(locale.LC_ALL, saved)
