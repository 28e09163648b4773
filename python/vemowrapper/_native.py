"""The library's eight exports and the few platform-layer calls a host needs, through ctypes.

ctypes needs no compiler and nothing downloaded; every call here is a plain C call, and the
component's reason for a failure is read through its diagnostics interface with two COM calls
made by hand (the platform layer exports CoInitializeEx and CoCreateInstance).
"""
import ctypes
import os
import threading
from ctypes import POINTER, Structure, c_char_p, c_int, c_int32, c_uint8, c_uint16, c_uint32, c_void_p

from .errors import ComponentError

try:
    from ._location import LIBRARY_DIR
except ImportError:  # installed without VEMOWRAPPER_LIBRARY_DIR: the system's loader finds it
    LIBRARY_DIR = None

COINIT_MULTITHREADED = 0
CLSCTX_INPROC_SERVER = 1


class GUID(Structure):
    _fields_ = [("data1", c_uint32), ("data2", c_uint16), ("data3", c_uint16), ("data4", c_uint8 * 8)]


def _guid(d1, d2, d3, *d4):
    return GUID(d1, d2, d3, (c_uint8 * 8)(*d4))


# VemoWrapper/component/image_component.h and image_diagnostics.h.
CLSID_IMAGE_OPENER = _guid(0xC08EC2C9, 0x2633, 0x4B5D, 0x9B, 0x24, 0x60, 0x15, 0x7F, 0x27, 0x58, 0x32)
IID_IMAGE_OPENER = _guid(0x0D179423, 0x472C, 0x446C, 0xB9, 0xF8, 0xB3, 0xB9, 0xDB, 0x86, 0x82, 0x39)
IID_IMAGE_DIAGNOSTICS = _guid(0x3F6B1D2E, 0x8A47, 0x4C59, 0xB0, 0xE3, 0x7D, 0x21, 0xC4, 0xA9, 0xF6, 0x13)


class BITMAP(Structure):
    _fields_ = [("bmType", c_int32), ("bmWidth", c_int32), ("bmHeight", c_int32), ("bmWidthBytes", c_int32),
                ("bmPlanes", c_uint16), ("bmBitsPixel", c_uint16), ("bmBits", c_void_p)]


class BITMAPINFOHEADER(Structure):
    _fields_ = [("biSize", c_uint32), ("biWidth", c_int32), ("biHeight", c_int32), ("biPlanes", c_uint16),
                ("biBitCount", c_uint16), ("biCompression", c_uint32), ("biSizeImage", c_uint32),
                ("biXPelsPerMeter", c_int32), ("biYPelsPerMeter", c_int32), ("biClrUsed", c_uint32),
                ("biClrImportant", c_uint32)]


class DIBSECTION(Structure):
    _fields_ = [("dsBm", BITMAP), ("dsBmih", BITMAPINFOHEADER), ("dsBitfields", c_uint32 * 3),
                ("dshSection", c_void_p), ("dsOffset", c_uint32)]


def _load(name):
    path = os.path.join(LIBRARY_DIR, name) if LIBRARY_DIR else name
    try:
        return ctypes.CDLL(path)
    except OSError as e:
        raise ComponentError(f"cannot load {path}: {e} (install the package with VEMOWRAPPER_LIBRARY_DIR "
                             "naming the folder of libVemoWrapper.so)") from e


def _bind(library, name, restype, *argtypes):
    function = getattr(library, name)
    function.restype = restype
    function.argtypes = argtypes
    return function


_library = _load("libVemoWrapper.so")
_platform = _load("libposixwin.so")  # the one the library loaded: the same file, so the same instance

VemoReaderCreate = _bind(_library, "VemoReaderCreate", c_void_p)
LoadFile = _bind(_library, "LoadFile", c_int, c_void_p, c_char_p)
GetWidth = _bind(_library, "GetWidth", c_int, c_void_p)
GetHeight = _bind(_library, "GetHeight", c_int, c_void_p)
GetBitmap = _bind(_library, "GetBitmap", c_void_p, c_void_p, c_int, c_int, c_int, c_int, c_int)
IsFileLoaded = _bind(_library, "IsFileLoaded", c_int, c_void_p)
DeleteBitmapObject = _bind(_library, "DeleteBitmapObject", c_int, c_void_p)
VemoReaderDestroy = _bind(_library, "VemoReaderDestroy", None, c_void_p)

_CoInitializeEx = _bind(_platform, "CoInitializeEx", c_int32, c_void_p, c_uint32)
_CoCreateInstance = _bind(_platform, "CoCreateInstance", c_int32, POINTER(GUID), c_void_p, c_uint32, POINTER(GUID),
                          POINTER(c_void_p))
_GetObjectW = _bind(_platform, "GetObjectW", c_int, c_void_p, c_int, c_void_p)

_thread = threading.local()


def require_com():
    """COM on the calling thread, as the library needs on every thread that calls it; once per thread."""
    if getattr(_thread, "com", False):
        return
    result = _CoInitializeEx(None, COINIT_MULTITHREADED)
    if result < 0:
        raise ComponentError(f"COM could not be initialised on this thread (error 0x{result & 0xFFFFFFFF:08X})")
    _thread.com = True


def utf16_path(path):
    """A zero-terminated UTF-16 path, as LoadFile takes it."""
    return os.fsdecode(path).encode("utf-16-le", "surrogatepass") + b"\0\0"


def dib_section(bitmap):
    """The DIBSECTION of a bitmap from GetBitmap, or None when it is not one."""
    ds = DIBSECTION()
    if _GetObjectW(bitmap, ctypes.sizeof(ds), ctypes.byref(ds)) != ctypes.sizeof(ds):
        return None
    return ds


def _method(obj, slot, *argtypes):
    """Slot `slot` of a COM object's method table, bound to the object."""
    table = ctypes.cast(obj, POINTER(POINTER(c_void_p)))[0]
    function = ctypes.CFUNCTYPE(c_int32 if slot != 2 else c_uint32, c_void_p, *argtypes)(table[slot])
    return lambda *args: function(obj, *args)


def create_opener():
    """(the component's opener or None, the HRESULT of creating it)."""
    opener = c_void_p()
    result = _CoCreateInstance(ctypes.byref(CLSID_IMAGE_OPENER), None, CLSCTX_INPROC_SERVER,
                               ctypes.byref(IID_IMAGE_OPENER), ctypes.byref(opener))
    return (opener.value if result >= 0 else None), result


def release(obj):
    _method(obj, 2)()


def component_reason():
    """Why this thread's last LoadFile or GetBitmap failed in the component; "" when it cannot say."""
    opener, _ = create_opener()
    if opener is None:
        return ""
    diagnostics = c_void_p()
    found = _method(opener, 0, POINTER(GUID), POINTER(c_void_p))(ctypes.byref(IID_IMAGE_DIAGNOSTICS),
                                                                 ctypes.byref(diagnostics))
    release(opener)
    if found < 0 or not diagnostics.value:
        return ""
    text = ctypes.create_string_buffer(4096)
    got = _method(diagnostics.value, 3, c_char_p, c_int32)(text, len(text))
    release(diagnostics.value)
    return text.value.decode("utf-8", "replace") if got >= 0 else ""
