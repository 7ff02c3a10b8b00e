#pragma once

#include "tav/iuserinformation.h"

// The user-information service: the user's homepage switch comes from the
// common setting "UserInfo/HomepageOff" ("1": off for every application).
class KxUserInformation : public IUserInformation
{
public:
    KxUserInformation() = default;
    bool homepageState(int applicationIndex, quint16* answer) override;
    void Release() override;

protected:
    ~KxUserInformation() override = default;
};
