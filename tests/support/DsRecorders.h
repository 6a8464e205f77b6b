// Document-sharing test kit: DescribeDsCommand, a one-line text of a command; CDsSinkRecorder, an
// application sink that writes down every command it is told; CDsChainRecorder, the top of a
// document model's upward chain that keeps what the model sends and reports and hands out file
// handles. Header only: the test support library does not see the component headers.
#pragma once

#include <string>
#include <vector>

#include "DSCmd.h"
#include "DSUpHandler.h"
#include "IDs.h"
#include "QXAntBase.h"

namespace rttest {

// Turns document-sharing commands into short texts, so that a test can compare whole sequences and
// no command has to outlive the call that delivered it. DescribeDsCommand starts with the command
// type and appends the fields of the first class in its dynamic_cast chain that matches, so a
// class has to be tested before any of its bases. Both recorders append these texts to m_commands
// in arrival order, with "none" for a null command. Nothing here locks, so calls and checks belong
// on one thread.
inline std::string DescribeDsCommand(CDSCmdBase const& aCommand) {
    // Starts with a space so that it can follow the type number directly: document 3, page 2 gives
    // " 3/2".
    auto ids = [](unsigned aDoc, unsigned aPage) { return " " + std::to_string(aDoc) + "/" + std::to_string(aPage); };
    std::string text = std::to_string(aCommand.GetCmdType());
    if (auto* c = dynamic_cast<CDSCmdNewDoc const*>(&aCommand)) {
        // A null title prints as an empty pair of quotes, since a string cannot be built from a
        // null pointer.
        return text + " doc " + std::to_string(c->GetDocID()) + " \"" + (c->GetTitle() ? c->GetTitle() : "") +
               "\" owner " + std::to_string(c->GetOwnerNodeID()) + " type " + std::to_string(c->GetDocType());
    }
    if (auto* c = dynamic_cast<CDSCmdSwitchDoc const*>(&aCommand)) return text + " doc " + std::to_string(c->GetDocID());
    if (auto* c = dynamic_cast<CDSCmdCloseDoc const*>(&aCommand))
        return text + " doc " + std::to_string(c->GetDocID()) + " next " + std::to_string(c->GetNextDocID());
    if (auto* c = dynamic_cast<CDSCmdNewAnt const*>(&aCommand)) {
        // The cast is unchecked: the annotation in the command has to be a CQXAntBase. A null one
        // survives the cast and prints as "none".
        auto* annotation = static_cast<qxnconf::CQXAntBase*>(c->GetAnnotation());
        return text + ids(c->GetDocID(), c->GetPageID()) + " ant " +
               (annotation ? std::to_string(annotation->GetAtnObjectID()) : std::string("none"));
    }
    if (auto* c = dynamic_cast<CDSCmdRemoveAnt const*>(&aCommand))
        return text + ids(c->GetDocID(), c->GetPageID()) + " ant " + std::to_string(c->GetAntID());
    if (auto* c = dynamic_cast<CDSCmdRemoveMyAnt const*>(&aCommand))
        return text + ids(c->GetDocID(), c->GetPageID()) + " user " + std::to_string(c->GetUserID());
    if (auto* c = dynamic_cast<CDSCmdPageStepData const*>(&aCommand)) {
        // The bytes are taken by length, so zero bytes inside them are kept; without a data
        // pointer the length becomes 0 and nothing is read.
        return text + ids(c->GetDocID(), c->GetPageID()) + " step " + std::to_string(c->GetStepID()) + " data " +
               std::string(reinterpret_cast<char const*>(c->GetData()), c->GetData() ? c->GetDataLength() : 0);
    }
    if (auto* c = dynamic_cast<CDSCmdPageData const*>(&aCommand)) {
        return text + ids(c->GetDocID(), c->GetPageID()) + " kind " + std::to_string(c->GetPictureType()) + " data " +
               std::string(reinterpret_cast<char const*>(c->GetData()), c->GetData() ? c->GetDataLength() : 0);
    }
    if (auto* c = dynamic_cast<CDSCmdNewPageStep const*>(&aCommand))
        return text + ids(c->GetDocID(), c->GetPageID()) + " step " + std::to_string(c->GetStepID());
    if (auto* c = dynamic_cast<CDSCmdNewPage const*>(&aCommand))
        return text + ids(c->GetDocID(), c->GetPageID()) + " " + std::to_string(c->GetWidth()) + "x" +
               std::to_string(c->GetHeight());
    if (auto* c = dynamic_cast<CDSCmdSwitchPageStep const*>(&aCommand))
        return text + ids(c->GetDocID(), c->GetPageID()) + " step " + std::to_string(c->GetStepID());
    if (auto* c = dynamic_cast<CDSCmdDocPage const*>(&aCommand)) return text + ids(c->GetDocID(), c->GetPageID());
    if (auto* c = dynamic_cast<CDSCmdMovePage const*>(&aCommand))
        return text + ids(c->GetDocID(), c->GetPageID()) + " at " + std::to_string(c->GetX()) + "," +
               std::to_string(c->GetY());
    if (auto* c = dynamic_cast<CDSCmdRotatePage const*>(&aCommand))
        return text + ids(c->GetDocID(), c->GetPageID()) + " angle " + std::to_string(c->GetAngle());
    if (auto* c = dynamic_cast<CDSCmdZoomPage const*>(&aCommand))
        return text + ids(c->GetDocID(), c->GetPageID()) + " zoom " + std::to_string(c->GetZoom());
    // A command of none of the classes above is described by its type number alone.
    return text;
}

class CDsSinkRecorder : public IDsSink {
public:
    void OnCommend(void* aCommand) override {
        // The pointer arrives untyped, so it must have been a CDSCmdBase pointer when it was
        // passed; one to a derived class need not have the same address.
        m_commands.push_back(aCommand ? DescribeDsCommand(*static_cast<CDSCmdBase*>(aCommand)) : "none");
    }
    std::vector<std::string> m_commands;
};

class CDsChainRecorder : public CDSUpHandler {
public:
    // Hands out the recorder's own entry, so a test sets m_roster before the model asks, and the
    // pointer is good only while the recorder lives.
    COrvoRosterInfo* GetDsRosterInfo() override { return &m_roster; }
    int SendData(unsigned aLength, unsigned char* aData) override {
        // Copies the bytes, so the sender may reuse its buffer at once. A null buffer is recorded
        // as an empty entry, which keeps one entry per send.
        m_sent.emplace_back(reinterpret_cast<char*>(aData), aData ? aLength : 0);
        return 0;
    }
    int OnCommand(CDSCmdBase* aCommand) override {
        m_commands.push_back(aCommand ? DescribeDsCommand(*aCommand) : "none");
        return 0;
    }
    // Hands out m_nextFile, m_nextFile + 1, ... unless m_allocResult says otherwise.
    int AllocFileHandle(unsigned& aFile, CRtString const&, unsigned, unsigned) override {
        // A scripted failure leaves aFile untouched and uses up no handle: after 0x51, a failure
        // and a reset to 0, the next handle is 0x52.
        if (m_allocResult != 0) return m_allocResult;
        aFile = m_nextFile++;
        return 0;
    }

    COrvoRosterInfo m_roster;
    std::vector<std::string> m_sent;
    std::vector<std::string> m_commands;
    unsigned m_nextFile = 0x51;
    int m_allocResult = 0;
};

}  // namespace rttest
