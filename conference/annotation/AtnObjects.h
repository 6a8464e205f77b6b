// The concrete annotation classes the factory builds from received bytes, one per model class.
#pragma once

#include "QXAntCustom.h"
#include "QXAntMultiPoints.h"
#include "QXAntPointer.h"
#include "QXAntPoints.h"
#include "QXAntText.h"

namespace qxnconf {

// These classes add no members. They give received objects a dynamic type of their own, while a
// dynamic_cast to the model class, as the writers do, still succeeds. The factory creates none of
// the first three.
class CAtnObject : public CQXAntBase {};
class CAtnPointsObject : public CQXAntPoints {};
class CAtnMultiPointObject : public CQXAntMultiPoints {};
class CAtnLineObject : public CQXAntLine {};
class CAtnRectObject : public CQXAntRect {};
class CAtnEllipseObject : public CQXAntEllipse {};
class CAtnCheckObject : public CQXAntCheckObject {};
class CAtnPolylineObject : public CQXAntPolyline {};
class CAtnHilightObject : public CQXAntHilight {};
class CAtnPolygonObject : public CQXAntPolygon {};
class CAtnPointerObject : public CQXAntPointer {};
class CAtnTextObject : public CQXAntText {};
class CQXAntCustomObject : public CQXAntCustom {};

}  // namespace qxnconf
