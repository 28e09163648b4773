"""What the package raises. `reason` holds the decoding component's own account when it gave one."""


class VemoError(Exception):
    def __init__(self, message, reason=""):
        super().__init__(message)
        self.reason = reason


class ComponentError(VemoError):
    """The library or its decoding component cannot be loaded or set up."""


class OpenError(VemoError):
    """An existing file did not open."""


class ReadError(VemoError):
    """A rectangle could not be read."""
