"""The Python package over the library's exports, checked against `vemo render` and the library's rules."""
import os
import shutil
import struct
import subprocess
import sys
import textwrap
import threading

import numpy as np
import pytest

import vemowrapper


def read_bmp(path):
    """A 24-bit bottom-up BMP file as an (H, W, 3) RGB array."""
    data = path.read_bytes()
    assert data[:2] == b"BM"
    offset, = struct.unpack_from("<I", data, 10)
    width, height, planes, bits = struct.unpack_from("<iiHH", data, 18)
    assert bits == 24 and height > 0
    stride = (width * 3 + 3) // 4 * 4
    rows = np.frombuffer(data, np.uint8, stride * height, offset).reshape(height, stride)
    return rows[::-1, :width * 3].reshape(height, width, 3)[..., ::-1]


# Each case is a rectangle and level as `vemo render --rect X,Y,W,H --level K` takes them: full
# size, reduced, enlarged, and reaching past the image's corner.
@pytest.mark.parametrize("x, y, width, height, level", [
    (0, 0, 600, 600, 0),
    (10, 20, 300, 200, -1),
    (0, 0, 600, 600, -3),
    (290, 300, 25, 17, 3),
    (-50, 550, 200, 100, -1),
])
def test_reads_the_same_pixels_as_vemo_render(sample, vemo_bin, tmp_path, x, y, width, height, level):
    out = tmp_path / "render.bmp"
    subprocess.run([os.path.join(vemo_bin, "vemo"), "render", str(sample), "-o", str(out), "--rect",
                    f"{x},{y},{width},{height}", "--level", str(level)], check=True, capture_output=True)
    expected = read_bmp(out)
    with vemowrapper.Reader(sample) as image:
        got = image.read(x, y, width, height, level)
    assert got.dtype == np.uint8 and got.flags.c_contiguous
    assert got.shape == expected.shape
    assert np.array_equal(got, expected)
    assert got.any(), "the view shows none of the image"


def test_size_shape_and_channel_order(sample):
    with vemowrapper.Reader(str(sample)) as image:
        assert (image.width, image.height) == (600, 600)
        # floor(w * m) by floor(h * m): 601 at 1:4 is 150, 7 at 4:1 is 28.
        assert image.read(0, 0, 601, 9, -2).shape == (2, 150, 3)
        assert image.read(0, 0, 7, 5, 3).shape == (20, 28, 3)
        assert image.read(0, 0, 7, 5, 1).shape == (5, 7, 3)
        # Outside the image everything is black.
        assert not image.read(-100, -100, 50, 50, 0).any()
        # R, G, B, top row first: a one-pixel read agrees with the same pixel of a larger one.
        block = image.read(100, 200, 10, 10, 0)
        assert np.array_equal(image.read(103, 207, 1, 1, 0)[0, 0], block[7, 3])


def test_closing(sample):
    with vemowrapper.Reader(sample) as image:
        pass
    with pytest.raises(ValueError, match="closed"):
        image.read(0, 0, 1, 1)
    image.close()  # a second close does nothing
    assert "closed" in repr(image)


def test_failures_say_why(sample, tmp_path):
    with pytest.raises(FileNotFoundError):
        vemowrapper.Reader(tmp_path / "missing.tif")
    notes = tmp_path / "notes.txt"
    notes.write_text("not an image\n")
    with pytest.raises(vemowrapper.OpenError) as failure:
        vemowrapper.Reader(notes)
    assert "not an image in a raster format" in failure.value.reason
    assert str(failure.value).startswith(f"cannot open {notes}: ")
    with vemowrapper.Reader(sample) as image:
        with pytest.raises(ValueError, match="negative"):
            image.read(0, 0, -1, 5)
        with pytest.raises(ValueError, match="32 bits"):
            image.read(1 << 31, 0, 1, 1)
        with pytest.raises(TypeError):
            image.read(0.5, 0, 1, 1)
        # 2^31 columns at full size is too large for a bitmap: the library gives none.
        with pytest.raises(vemowrapper.ReadError, match="no bitmap"):
            image.read(0, 0, (1 << 31) - 1, 2, 0)


# Every thread that calls the library needs COM of its own; the package sets it up per thread.
def test_reads_from_other_threads(sample):
    with vemowrapper.Reader(sample) as image:
        expected = image.read(0, 0, 600, 600, -2)
        results = [None] * 4

        def work(i):
            results[i] = image.read(0, 0, 600, 600, -2)

        threads = [threading.Thread(target=work, args=(i,)) for i in range(len(results))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    assert all(r is not None and np.array_equal(r, expected) for r in results)


# The library and the platform layer alone in a folder, without the component's registration.
def test_without_the_component_says_so(sample, tmp_path):
    installed = vemowrapper._native.LIBRARY_DIR
    bare = tmp_path / "bare"
    bare.mkdir()
    for name in ("libVemoWrapper.so", "libposixwin.so"):
        shutil.copy(os.path.join(installed, name), bare / name)
    script = textwrap.dedent(f"""
        import vemowrapper, vemowrapper._native as n
        assert n.LIBRARY_DIR == {str(bare)!r}
        try:
            vemowrapper.Reader({str(sample)!r})
        except vemowrapper.ComponentError as e:
            print(e)
    """)
    # The package with its recorded folder replaced by the bare one.
    package = tmp_path / "pkg"
    shutil.copytree(os.path.dirname(vemowrapper.__file__), package / "vemowrapper")
    (package / "vemowrapper" / "_location.py").write_text(f"LIBRARY_DIR = {str(bare)!r}\n")
    run = subprocess.run([sys.executable, "-c", script], env={**os.environ, "PYTHONPATH": str(package)},
                         capture_output=True, text=True, check=True)
    assert "the decoding component is not registered" in run.stdout, run.stdout + run.stderr
