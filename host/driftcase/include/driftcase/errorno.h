#pragma once

// Results of the cloud-account client's operations.
enum ERRORNO : int {
    ERRORNO_SUCCESS = 0,
    // The target is not one the client can open, or the system's handler refused it.
    ERRORNO_FAILED = 1,
    // The login window is already open; it was brought to the front instead.
    ERRORNO_LOGIN_WINDOW_OPEN = 0xF0002,
};
