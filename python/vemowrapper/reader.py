"""Reader: one reader handle of the library, opened on one file."""
import ctypes
import os

import numpy as np

from . import _native
from .errors import ComponentError, OpenError, ReadError

_INT32 = (-(1 << 31), (1 << 31) - 1)


def _int32(name, value):
    if not isinstance(value, (int, np.integer)) or isinstance(value, bool):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    if not _INT32[0] <= value <= _INT32[1]:
        raise ValueError(f"{name} {value} does not fit in 32 bits")
    return int(value)


def _scaled(size, level):
    """floor(size * magnification) of a level, as the library sizes its bitmaps."""
    exponent = level if level <= 0 else level - 1
    return size >> -exponent if exponent < 0 else size << exponent


class Reader:
    """An image opened through the library: Reader(path), .width, .height, .read(x, y, w, h, level).

    Use it in a with block, or call close(). Raises FileNotFoundError for a missing file, OpenError
    (with the component's reason) for one that does not open, ComponentError when the library or
    its component cannot be set up.
    """

    def __init__(self, path):
        self._handle = None
        self.path = os.fspath(path)
        if not os.path.exists(self.path):
            raise FileNotFoundError(2, "no such file", self.path)
        _native.require_com()
        handle = _native.VemoReaderCreate()
        if not handle:
            raise MemoryError("the library could not make a reader handle")
        if _native.LoadFile(handle, _native.utf16_path(self.path)) != 1:
            reason = _native.component_reason()
            _native.VemoReaderDestroy(handle)
            self._raise_open_failure(reason)
        self._handle = handle
        self.width = _native.GetWidth(handle)
        self.height = _native.GetHeight(handle)

    def _raise_open_failure(self, reason):
        opener, result = _native.create_opener()
        if opener is None:
            raise ComponentError(f"the decoding component is not registered or does not load "
                                 f"(error 0x{result & 0xFFFFFFFF:08X}): build it beside the library")
        _native.release(opener)
        raise OpenError(f"cannot open {self.path}: {reason or 'not an image that the decoding component can read'}",
                        reason)

    def read(self, x, y, width, height, level=0):
        """The rectangle (x, y, width, height) of full-resolution pixels at a zoom level, as a new
        uint8 array of shape (floor(height * m), floor(width * m), 3) in R, G, B, top row first.
        Pixels outside the image are black."""
        if self._handle is None:
            raise ValueError("the reader is closed")
        x, y = _int32("x", x), _int32("y", y)
        width, height, level = _int32("width", width), _int32("height", height), _int32("level", level)
        if width < 0 or height < 0:
            raise ValueError(f"the rectangle's size {width} x {height} is negative")
        _native.require_com()
        bitmap = _native.GetBitmap(self._handle, x, y, width, height, level)
        if not bitmap:
            reason = _native.component_reason()
            raise ReadError(f"cannot read {width} x {height} at ({x}, {y}), level {level}: "
                            f"{reason or 'the library gave no bitmap (too large, or the level is out of range)'}",
                            reason)
        try:
            return self._pixels(bitmap, _scaled(width, level), _scaled(height, level))
        finally:
            _native.DeleteBitmapObject(bitmap)

    @staticmethod
    def _pixels(bitmap, width, height):
        ds = _native.dib_section(bitmap)
        if ds is None or ds.dsBm.bmBitsPixel != 24 or ds.dsBmih.biHeight <= 0 or ds.dsBm.bmWidth < width \
                or ds.dsBm.bmHeight != height:
            raise ReadError("the library returned a bitmap of an unexpected kind or size")
        if height == 0 or width == 0:
            return np.zeros((height, width, 3), np.uint8)
        stride = ds.dsBm.bmWidthBytes
        rows = np.ctypeslib.as_array((ctypes.c_uint8 * (stride * height)).from_address(ds.dsBm.bmBits))
        # Bottom-up B, G, R rows: flipped to top-down R, G, B, copied out before the bitmap goes.
        return np.ascontiguousarray(rows.reshape(height, stride)[::-1, :width * 3].reshape(height, width, 3)[..., ::-1])

    def close(self):
        """Ends the handle; later reads raise ValueError. Closing twice does nothing."""
        if self._handle is not None:
            _native.VemoReaderDestroy(self._handle)
            self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        self.close()

    def __repr__(self):
        state = f"{self.width} x {self.height}" if self._handle is not None else "closed"
        return f"<vemowrapper.Reader {self.path!r} {state}>"
