import os
import shutil
import subprocess

import pytest


@pytest.fixture(scope="session")
def vemo_bin():
    """The folder of the `vemo` tool of the tree the package was installed against (VEMO_BIN)."""
    folder = os.environ.get("VEMO_BIN")
    if not folder or not os.access(os.path.join(folder, "vemo"), os.X_OK):
        pytest.fail("VEMO_BIN must name the folder of the vemo tool (scripts/test_python.sh sets it)")
    return folder


@pytest.fixture(scope="session")
def sample(vemo_bin, tmp_path_factory):
    """A 600 x 600 pyramidal TIFF made by `vemo sample`."""
    path = tmp_path_factory.mktemp("images") / "sample.tif"
    subprocess.run([os.path.join(vemo_bin, "vemo"), "sample", "--size", "600", "-o", str(path)], check=True,
                   capture_output=True)
    return path
