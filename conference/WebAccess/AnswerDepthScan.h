// CAnswerDepthScan: how deeply an answer text nests elements when TinyXML reads it, found without
// recursion by reading the text the way TinyXML does; text it could read otherwise is refused.
#pragma once

#include <stddef.h>

#include "RtString.h"

class CAnswerDepthScan {
public:
    explicit CAnswerDepthScan(CRtString const& aText);

    // False when TinyXML would nest deeper than aMaxDepth elements with content, or might read
    // the text in a way this scan does not follow.
    bool Within(int aMaxDepth) const;

private:
    enum EKind { OTHER, OPENS, CLOSES };

    bool StartsWith(size_t aAt, char const* aText, bool aAnyCase = false) const;
    // The position of aText from aFrom, or the size.
    size_t Find(size_t aFrom, char const* aText) const;
    // The last character of aText found from aFrom, or npos.
    size_t EndOf(size_t aFrom, char const* aText) const;
    size_t SkipBlanks(size_t aAt) const;
    bool PlainReference(size_t aAt) const;
    bool PlainBytes() const;
    size_t AttributeEnd(size_t aAt) const;
    size_t DeclarationEnd(size_t aAt) const;
    size_t StartTagEnd(size_t aAt, bool& aEmpty) const;
    size_t NodeEnd(size_t aAt, bool aInElement, EKind& aKind) const;

    char const* m_pText;
    size_t m_nSize;
};
