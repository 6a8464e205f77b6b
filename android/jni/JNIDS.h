// CJNIDS: the document-sharing call wrapper. Every command is handled on the main worker thread:
// at once there, else sent and waited for, since the command and the Java data it points to belong
// to the native's call.
#pragma once

#include "IDs.h"
#include "JNIComponentWrapper.h"

class CJNIDS : public CJNIComponentWrapperT<IDs> {
public:
    using CJNIComponentWrapperT::CJNIComponentWrapperT;
    virtual ~CJNIDS() = default;

    // Always 0: the component's result reaches the caller through the command's fields.
    virtual int SendCommend(void* aCommand);
};
