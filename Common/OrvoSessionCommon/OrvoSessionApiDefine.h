// The identifiers and conference records shared by every message family.
#pragma once

#include "CmUserID.h"
#include "ConfDetailInfo.h"
#include "OrvoChannel.h"
#include "OrvoDataIPAddress.h"
#include "OrvoResource.h"
#include "OrvoRosterInfo.h"
#include "OrvoSID.h"
#include "OrvoSubConference.h"
#include "PhoneInfo.h"
#include "SessRosterInfo.h"
#include "SessionKey.h"
#include "UpdatePriviledge.h"
#include "UpdateRecord.h"
#include "UserDataInfo.h"
