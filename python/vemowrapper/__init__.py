"""Rectangles of very large multi-resolution raster images as NumPy arrays.

    with vemowrapper.Reader("scan.tif") as image:
        view = image.read(0, 0, image.width, image.height, -4)  # (H, W, 3) RGB at 1:16

Levels as the library counts them: level k <= 0 is magnification 2**k, k >= 1 is 2**(k-1).
"""
from .errors import ComponentError, OpenError, ReadError, VemoError
from .reader import Reader

__all__ = ["Reader", "VemoError", "ComponentError", "OpenError", "ReadError"]
