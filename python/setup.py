# Records where the library is, when VEMOWRAPPER_LIBRARY_DIR names it at install time, in the
# package's _location.py; without it the package asks the system's loader at import.
import os

from setuptools import setup
from setuptools.command.build_py import build_py


class BuildWithLocation(build_py):
    def run(self):
        super().run()
        target = os.path.join(self.build_lib, "vemowrapper", "_location.py")
        folder = os.environ.get("VEMOWRAPPER_LIBRARY_DIR")
        if folder:
            with open(target, "w", encoding="utf-8") as f:
                f.write(f"LIBRARY_DIR = {os.path.abspath(folder)!r}\n")
        elif os.path.exists(target):
            os.remove(target)  # left by an earlier build in this folder


setup(cmdclass={"build_py": BuildWithLocation})
