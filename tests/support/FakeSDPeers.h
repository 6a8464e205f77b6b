// The share-data server and peers for the tests of the share-data client: golden messages written
// field by field from the layouts (header: u16 type, destination, source, u32 word, u16 priority 1),
// CFakeSDServer (a share-data server on our own keep-alive TCP acceptor: the hand unit, then each
// message answered by the script of its type and recorded), the same server standing in for a peer
// that our outgoing links reach, and CFakePeerClient, a peer that connects to our P2P listener over
// reliable TCP, names kind 3 and speaks as the test tells it.
// Header only: the test support library does not see the network headers.
#pragma once

#include <stdint.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "FakeConfServer.h"
#include "NetworkLoop.h"
#include "PduWire.h"
#include "RtAcceptorConnectorInterface.h"
#include "RtAutoPtr.h"
#include "RtConnectionManager.h"
#include "RtInetAddr.h"
#include "RtMessageBlock.h"
#include "RtTransportInterface.h"

namespace rttest {

// The hand units of the provider prologue: server connections (kind 2) and peer links (kind 3).
inline std::string const& SDServerHandUnit() {
    static std::string const unit("\xFF\xFE\xFD\x02", 4);
    return unit;
}
inline std::string const& SDPeerHandUnit() {
    static std::string const unit("\xFF\xFE\xFD\x03", 4);
    return unit;
}

// Header words: commands 1, block data 5.
inline CWireBytes SDHead(unsigned aType, uint32_t aDestination, uint32_t aSource, uint32_t aWord = 1) {
    return CWireBytes().U16(aType).Sid(aDestination).Sid(aSource).U32(aWord).U16(1);
}

// Host string, u16 port, u8 protocol.
inline CWireBytes& SDHostPortProtocol(CWireBytes& aWire, std::string const& aIp, unsigned aPort, unsigned aProtocol) {
    return aWire.Str(aIp).U16(aPort).U8(aProtocol);
}

// 414: local, server, third, push-abort and file-information node IDs, a text, the result, the
// joiner's external address.
struct CSDJoinAnswer {
    uint32_t m_local = 0;
    uint32_t m_server = 0;
    uint32_t m_third = 0;
    uint32_t m_pushAbort = 0;
    uint32_t m_fileInfo = 0;
    int m_result = 0;
    std::string m_extIp = "127.0.0.1";

    // A server aServer accepting the joiner as aLocal; it also takes push aborts and file information.
    static CSDJoinAnswer Accepting(uint32_t aServer, uint32_t aLocal) {
        CSDJoinAnswer answer;
        answer.m_server = aServer;
        answer.m_local = aLocal;
        answer.m_pushAbort = aServer;
        answer.m_fileInfo = aServer;
        return answer;
    }

    std::string Bytes() const {
        CWireBytes wire = SDHead(414, m_local, m_server);
        wire.Sid(m_local).Sid(m_server).Sid(m_third).Sid(m_pushAbort).Sid(m_fileInfo).Str("").I32(m_result);
        return SDHostPortProtocol(wire, m_extIp, 0, 2);
    }
};

// The node IDs a fake share-data server hands out: its own, the joiner's, the joiner's after a later
// join.
struct CSDNodes {
    enum : uint32_t { kServerNode = 0x01000100, kLocalNode = 0x02000300, kNewLocalNode = 0x02000400 };
};

// The block messages between the joiner and the server (block data has header word 5).
// 401 to the server: file, block, the block's length, the chunk's offset, the chunk.
inline std::string SDPush(unsigned aFile, unsigned aBlock, unsigned aTotal, unsigned aPos, std::string const& aChunk) {
    return SDHead(401, CSDNodes::kServerNode, CSDNodes::kLocalNode, 5).U32(aFile).U32(aBlock).U32(aTotal).U32(aPos)
        .Raw(aChunk);
}
// 402 from the server: the joiner, file, block, result.
inline std::string SDPushConfirm(unsigned aFile, unsigned aBlock, int aResult) {
    return SDHead(402, CSDNodes::kLocalNode, CSDNodes::kServerNode).Sid(CSDNodes::kLocalNode).U32(aFile)
        .U32(aBlock).I32(aResult);
}
// 404 to the server: file, block, u8 priority.
inline std::string SDPullRequest(unsigned aFile, unsigned aBlock, unsigned aPriority,
                                 uint32_t aTo = CSDNodes::kServerNode) {
    return SDHead(404, aTo, CSDNodes::kLocalNode).U32(aFile).U32(aBlock).U8(aPriority);
}
// 405 from the server: the layout of 401.
inline std::string SDPullChunk(unsigned aFile, unsigned aBlock, unsigned aTotal, unsigned aPos,
                               std::string const& aBytes, uint32_t aFrom = CSDNodes::kServerNode) {
    return SDHead(405, CSDNodes::kLocalNode, aFrom, 5).U32(aFile).U32(aBlock).U32(aTotal).U32(aPos)
        .Raw(aBytes);
}

// The short group description of 413 and 416: group ID, u8 type, name, u32 p2p.
struct CSDGroupWire {
    std::string m_id;
    unsigned m_type = 0;
    std::string m_name;
    uint32_t m_p2p = 1;
};

// 416 (or 413 with both node IDs 0): the group, the sender's listen address (empty, protocol 0,
// while it does not listen), its capability.
inline std::string SDAuthRequest(unsigned aType, uint32_t aDestination, uint32_t aSource, CSDGroupWire const& aGroup,
                                 std::string const& aIp, unsigned aPort, unsigned aProtocol = 2,
                                 uint32_t aCapability = 100) {
    CWireBytes wire = SDHead(aType, aDestination, aSource);
    wire.Str(aGroup.m_id).U8(aGroup.m_type).Str(aGroup.m_name).U32(aGroup.m_p2p);
    return SDHostPortProtocol(wire, aIp, aPort, aProtocol).U32(aCapability);
}

// 417: the group ID, the result, the answerer's view of the asker's address.
inline std::string SDAuthAnswer(uint32_t aDestination, uint32_t aSource, std::string const& aGroupID, int aResult,
                                std::string const& aExtIp = "") {
    CWireBytes wire = SDHead(417, aDestination, aSource);
    wire.Str(aGroupID).I32(aResult);
    return SDHostPortProtocol(wire, aExtIp, 0, 0);
}

// 411: the updated node ID, the kind, then a u32 status (kind 0), a string (kind 1) or nothing.
inline std::string SDNodeUpdate(uint32_t aDestination, uint32_t aSource, uint32_t aUpdateID, unsigned aKind,
                                uint32_t aStatus = 0) {
    CWireBytes wire = SDHead(411, aDestination, aSource);
    wire.Sid(aUpdateID).U8(aKind);
    if (aKind == 0) wire.U32(aStatus);
    return wire;
}

// One owner of a 408: node ID, u32 authorized, u16 port, host string, u8 protocol.
struct CSDOwnerWire {
    uint32_t m_node = 0;
    std::string m_ip;
    unsigned m_port = 0;
};

// 408: the destination again, the block, the owners.
inline std::string SDDataInfoNotify(uint32_t aDestination, uint32_t aSource, uint32_t aFile, uint32_t aBlock,
                                    std::vector<CSDOwnerWire> const& aOwners) {
    CWireBytes wire = SDHead(408, aDestination, aSource);
    wire.Sid(aDestination).U32(aFile).U32(aBlock).U16(static_cast<unsigned>(aOwners.size()));
    for (CSDOwnerWire const& owner : aOwners) wire.Sid(owner.m_node).U32(1).U16(owner.m_port).Str(owner.m_ip).U8(2);
    return wire;
}

// A share-data server, or a peer our outgoing links reach: keep-alive TCP, scripted by message type.
class CFakeSDServer : public CFakeConfServer {
public:
    CFakeSDServer() : CFakeConfServer(TYPE_KEEPALIVE_TCP) {}
};

// Block data travels in chunks of 4096 bytes while more than 6144 remain, then all that remain.
inline size_t SDChunkLength(size_t aRemaining) {
    return aRemaining <= 6144 ? aRemaining : 4096;
}

// A share-data server that holds blocks: the 401 chunks of a block are gathered in order and the
// whole block is kept and confirmed with 402 (result 0); a 404 is answered with the kept block as 405
// chunks, or with 406 (10011) when the server lacks it. Every other type goes by the script; every
// message is recorded as by any fake server.
class CFakeSDBlockServer : public CFakeSDServer {
public:
    enum : int { kNoSuchBlock = 10011 };

    ~CFakeSDBlockServer() override { Stop(); }

    // Keeps aBytes as the whole block, to be served.
    void Put(uint32_t aFile, uint32_t aBlock, std::string aBytes) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_blocks[Key(aFile, aBlock)] = std::move(aBytes);
    }
    // The whole block kept; empty when there is none.
    std::string Block(uint32_t aFile, uint32_t aBlock) {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto found = m_blocks.find(Key(aFile, aBlock));
        return found == m_blocks.end() ? std::string() : found->second;
    }

protected:
    // Offsets behind the header (u16 type, two identifiers of 12 bytes, u32 word, u16 priority).
    enum : size_t { kBody = 32, kPushData = kBody + 16, kPullEnd = kBody + 9 };

    CServerAction Choose(std::string const& aBytes, size_t aIndex) override {
        unsigned short const type = TypeOf(aBytes);
        if (type == 401 && aBytes.size() >= kPushData) return TakeChunk(aBytes);
        if (type == 404 && aBytes.size() >= kPullEnd) return Serve(aBytes);
        return CFakeSDServer::Choose(aBytes, aIndex);
    }

private:
    using Key = std::pair<uint32_t, uint32_t>;

    static uint32_t Destination(std::string const& aBytes) { return Le32(aBytes, 2); }
    static uint32_t Source(std::string const& aBytes) { return Le32(aBytes, 14); }

    // 401: file, block, total length, position, the chunk's bytes. A chunk out of order drops the
    // block gathered so far.
    CServerAction TakeChunk(std::string const& aBytes) {
        Key const key(Le32(aBytes, kBody), Le32(aBytes, kBody + 4));
        size_t const total = Le32(aBytes, kBody + 8);
        size_t const position = Le32(aBytes, kBody + 12);
        std::string& gathered = m_partial[key];
        if (position != gathered.size() || position > total || aBytes.size() - kPushData > total - position) {
            m_partial.erase(key);
            return CServerAction::Silent();
        }
        if (gathered.empty()) gathered.reserve(total);
        gathered.append(aBytes, kPushData, std::string::npos);
        if (gathered.size() < total) return CServerAction::Silent();
        m_blocks[key] = std::move(gathered);
        m_partial.erase(key);
        uint32_t const pusher = Source(aBytes);
        return CServerAction::Reply(
            {SDHead(402, pusher, Destination(aBytes)).Sid(pusher).U32(key.first).U32(key.second).I32(0)});
    }

    // 404: file, block, priority.
    CServerAction Serve(std::string const& aBytes) {
        uint32_t const asker = Source(aBytes);
        uint32_t const self = Destination(aBytes);
        Key const key(Le32(aBytes, kBody), Le32(aBytes, kBody + 4));
        auto found = m_blocks.find(key);
        if (found == m_blocks.end()) {
            return CServerAction::Reply(
                {SDHead(406, asker, self).Sid(asker).U32(key.first).U32(key.second).I32(kNoSuchBlock)});
        }
        std::string const& block = found->second;
        std::vector<std::string> chunks;
        for (size_t position = 0, length = 0; position < block.size() || chunks.empty(); position += length) {
            length = SDChunkLength(block.size() - position);
            chunks.push_back(SDHead(405, asker, self, 5)
                                 .U32(key.first)
                                 .U32(key.second)
                                 .U32(static_cast<uint32_t>(block.size()))
                                 .U32(static_cast<uint32_t>(position))
                                 .Raw(block.substr(position, length)));
        }
        return CServerAction::Reply(std::move(chunks));
    }

    // Under m_mutex, as every choice.
    std::map<Key, std::string> m_blocks;
    std::map<Key, std::string> m_partial;
};

// A peer connecting to our P2P listener (reliable TCP): it names kind 3 once connected, then sends
// what it is told and records what it receives. Its calls are made from the test thread.
class CFakePeerClient : public IRtAcceptorConnectorSink, public IRtTransportSink {
public:
    CFakePeerClient() = default;
    ~CFakePeerClient() override { Close(); }
    CFakePeerClient(CFakePeerClient const&) = delete;
    CFakePeerClient& operator=(CFakePeerClient const&) = delete;

    // True once connected, within 10 s.
    bool Connect(unsigned short aPort) {
        RunOnNet([&] {
            IRtConnector* raw = nullptr;
            if (CRtConnectionManager::Instance()->CreateConnectionClient(CFakeRlbServer::TYPE_RELIABLE_TCP, raw) !=
                RT_OK)
                return;
            m_connector = raw;
            raw->ReleaseReference();
            m_connector->AsycConnect(this, CRtInetAddr("127.0.0.1", aPort));
        });
        return Wait([&] { return m_bConnected || m_bClosed; }) && m_bConnected;
    }

    void Send(std::string const& aBytes) {
        RunOnNet([&] {
            if (!m_transport) return;
            CRtMessageBlock block(static_cast<unsigned>(aBytes.size()), aBytes.data(),
                                  CRtMessageBlock::WRAPS_CALLER_DATA, static_cast<unsigned>(aBytes.size()));
            m_transport->SendData(block, 1, 0, IRtTransport::DP_MEDIUM, 1);
        });
    }

    void Close() {
        RunOnNet([&] {
            if (m_connector) m_connector->CancelConnect();
            m_connector = nullptr;
            if (m_transport) m_transport->Disconnect(RT_OK);
            m_transport = nullptr;
        });
    }

    std::vector<std::string> Received() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_received;
    }
    bool WaitReceived(size_t aCount) {
        return Wait([&] { return m_received.size() >= aCount; });
    }
    // The link ended from our side.
    bool WaitClosed() {
        return Wait([&] { return m_bClosed; });
    }
    bool IsClosed() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_bClosed;
    }

    // Network thread.
    void OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId*) override {
        m_connector = nullptr;
        std::lock_guard<std::mutex> guard(m_mutex);
        if (aReason != RT_OK || !aTrpt) {
            m_bClosed = true;
        } else {
            m_transport = aTrpt;
            m_transport->OpenWithSink(this);
            std::string const& unit = SDPeerHandUnit();
            CRtMessageBlock block(static_cast<unsigned>(unit.size()), unit.data(), CRtMessageBlock::WRAPS_CALLER_DATA,
                                  static_cast<unsigned>(unit.size()));
            m_transport->SendData(block, 1, 0, IRtTransport::DP_MEDIUM, 1);
            m_bConnected = true;
        }
        m_cv.notify_all();
    }
    void OnReceive(CRtMessageBlock& aData, IRtTransport*, CRtTransportParameter*) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_received.push_back(aData.FlattenChained());
        m_cv.notify_all();
    }
    void OnSend(IRtTransport*, CRtTransportParameter*) override {}
    void OnDisconnect(int, IRtTransport*) override {
        m_transport = nullptr;
        std::lock_guard<std::mutex> guard(m_mutex);
        m_bClosed = true;
        m_cv.notify_all();
    }

private:
    template <class Pred>
    bool Wait(Pred aPred) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), aPred);
    }

    // Network thread only.
    CRtAutoPtr<IRtConnector> m_connector;
    CRtAutoPtr<IRtTransport> m_transport;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::string> m_received;
    bool m_bConnected = false;
    bool m_bClosed = false;
};

}  // namespace rttest
