#pragma once

#include <QtGlobal>

// The shell's user-information service.
class IUserInformation
{
public:
    // Whether the user lets the homepage open for the application with this
    // index (0 vrd, 1 prz, 2 sq): answer 0 means it may. False on failure.
    virtual bool homepageState(int applicationIndex, quint16* answer) = 0;
    virtual void Release() = 0;

protected:
    virtual ~IUserInformation() = default;
};
