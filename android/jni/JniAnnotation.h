// The one mapping between the Java form of an annotation (ints, a coordinate array, a name's
// bytes) and the annotation objects, used by the desktop-sharing and document-sharing roads alike:
// building an object from a native's arguments and sending it, and calling the Java method of a
// received object's kind.
#pragma once

#include <jni.h>

#include <functional>
#include <memory>
#include <vector>

#include "QXAntBase.h"

namespace JniAnnotation {

typedef std::unique_ptr<qxnconf::CQXAntBase> CAnt;

// The shapes from their natives' arguments; null when an array or its count is refused (a null
// array, a count below 0 or beyond the array). count / 2 points are taken, an odd last value left.
CAnt Line(JNIEnv* aEnv, jint aColour, jint aWidth, jint aLineType, jintArray aPoints, jint aCount);
CAnt PolyLine(JNIEnv* aEnv, jint aColour, jint aWidth, jintArray aPoints, jint aCount);
CAnt Polygon(JNIEnv* aEnv, jint aColour, jint aWidth, jintArray aPoints, jint aCount);
CAnt Hilight(JNIEnv* aEnv, jint aColour, jint aWidth, jintArray aPoints, jint aCount);
CAnt Rect(JNIEnv* aEnv, jint aColour, jint aWidth, jint aFillType, jintArray aPoints, jint aCount);
CAnt Ellipse(JNIEnv* aEnv, jint aColour, jint aWidth, jint aFillType, jintArray aPoints, jint aCount);
CAnt Check(JNIEnv* aEnv, jint aColour, jint aWidth, jint aCheckType, jintArray aPoints, jint aCount);
// nameLen counts the name's bytes; the pointer needs at least one whole point.
CAnt Pointer(JNIEnv* aEnv, jint aColour, jint aBmpId, jint aNeedZoom, jbyteArray aName, jint aNameLen, jint aCount,
             jintArray aPoints);

// Gives the object the own user id, hands it to aSend (which returns once the component has read
// it) and returns the object id it then carries; -1 for no object.
int Send(CAnt aObject, std::function<void(qxnconf::CQXAntBase*)> const& aSend);

// The Java method of each kind a sink delivers, types 161 to 169 in order.
struct CMethod {
    char const* name;
    char const* signature;
};
typedef CMethod CMethods[9];
// The method of the object's kind, or null (base, custom and unknown types).
CMethod const* MethodOf(CMethods const& aMethods, int aType);
// Calls the void method with the prefix values (the document and page ids), then the object's
// arguments; makes and deletes its own local references.
void Call(JNIEnv* aEnv, jobject aTarget, jmethodID aMethod, std::vector<jvalue> aPrefix,
          qxnconf::CQXAntBase const& aObject);

}  // namespace JniAnnotation
