#pragma once
#include "demo/FieldTables.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// The complete decode of a demo recording: the game state (configuration strings, entity
// baselines), every snapshot with its player state and all its entities as they are after
// the delta was applied, every server command once with its sequence number, and each
// configuration-string change. What a snapshot keeps (server time, message sequence, delta
// base, flags, area mask, full states) is enough to write it out again.
namespace demo {

// An entity as the game has it: its number and its fields in the decoder's slot order
// (EntityField). Float fields hold their 32 bits as the game sends them.
struct EntityState {
    std::int32_t number = 0;
    std::array<std::int32_t, EntityFieldCount> fields{};

    std::int32_t operator[](EntityField f) const { return fields[f]; }
    bool operator==(const EntityState&) const = default;
};

struct PlayerState {
    std::array<std::int32_t, PlayerFieldCount> fields{};
    std::array<std::int32_t, PlayerArraySize> stats{};
    std::array<std::int32_t, PlayerArraySize> persistant{};
    std::array<std::int32_t, PlayerArraySize> ammo{};
    std::array<std::int32_t, PlayerArraySize> powerups{};

    std::int32_t operator[](PlayerField f) const { return fields[f]; }
    bool operator==(const PlayerState&) const = default;
};

// A growing array in fixed chunks: an element keeps its address while more are added, and
// growing never copies what is there.
template <typename T>
class ChunkedArray {
public:
    static constexpr std::size_t ChunkBits = 10;
    static constexpr std::size_t ChunkSize = std::size_t(1) << ChunkBits;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const T& operator[](std::size_t i) const { return m_chunks[i >> ChunkBits][i & (ChunkSize - 1)]; }
    T& operator[](std::size_t i) { return m_chunks[i >> ChunkBits][i & (ChunkSize - 1)]; }
    const T& back() const { return (*this)[m_size - 1]; }
    // A new element at the end; its value is unspecified until assigned.
    T& grow()
    {
        if ((m_size >> ChunkBits) == m_chunks.size())
            m_chunks.push_back(std::make_unique<T[]>(ChunkSize));
        return (*this)[m_size++];
    }
    void push_back(const T& value) { grow() = value; }
    // Drops the last element (its chunk stays for the next one).
    void shrinkByOne() { --m_size; }

private:
    std::vector<std::unique_ptr<T[]>> m_chunks;
    std::size_t m_size = 0;
};

struct Snapshot {
    std::int32_t serverTime = 0;
    std::int32_t messageSequence = 0; // the sequence number of the message that carried it
    std::int32_t deltaSequence = -1;  // the message sequence of its delta base; -1: none (complete)
    std::uint8_t flags = 0;
    std::uint8_t areaMaskBytes = 0;
    std::array<std::uint8_t, MaxAreaMaskBytes> areaMask{};
    // The last server command sequence received before this snapshot.
    std::int32_t commandSequence = 0;
    PlayerState player;
    // This snapshot's entities, ordered by number: Demo::entityRefs[firstEntity ..
    // firstEntity + entityCount) index Demo::entityPool.
    std::uint32_t firstEntity = 0;
    std::uint32_t entityCount = 0;
};

struct ServerCommand {
    std::int32_t sequence = 0;
    // The server time of the snapshot of the command's message (the game runs a message's
    // commands when it takes its snapshot), else of the last snapshot before; -1 before the
    // first.
    std::int32_t serverTime = -1;
    std::uint32_t snapshotsBefore = 0; // how many snapshots came before it
    QByteArray text;
};

// A configuration string set by a server command ("cs N ...", or the pieces bcs0, bcs1 and
// bcs2 of a long one), in command order.
struct ConfigStringChange {
    std::uint32_t command = 0; // index in Demo::commands of the command that completed it
    int index = 0;
    QByteArray value;
};

// The end of a plain format's game state (its messages have no end mark): a zero byte, with
// no client number or checksum feed after it.
inline constexpr int PlainGameStateEnd = 0;

// Why a message (or the part of it after the fault) could not be decoded.
enum class ErrorKind {
    CutMessage,       // a value runs past the message's end, or the file ends inside a block
    BadDeltaBase,     // a snapshot deltas from a frame that is not there
    EntityNumber,     // an entity number out of range or out of order
    FieldCount,       // a delta names more fields than the protocol's table has
    BadMessageKind,   // a message kind the demo format does not know
    BadConfigString,  // a configuration string index out of range
    AreaMask,         // an area mask longer than the game allows
    TooLarge,         // holding more would take more memory than the demo's size allows
    BadBlock,         // a block length the game would refuse
};

struct MessageError {
    std::int64_t offset = 0;   // file offset of the message's block
    std::int32_t sequence = 0; // the block's message sequence
    ErrorKind kind = ErrorKind::CutMessage;
    QString text;
};

struct Demo {
    int protocol = 0;
    const ProtocolTables* tables = nullptr;
    bool gameState = false; // a game state was decoded
    std::int32_t gameStateCommandSequence = 0;
    // The recorder's client number and the checksum feed; a plain format's game state has
    // neither (-1 and 0).
    std::int32_t clientNum = -1;
    std::int32_t checksumFeed = 0;
    // The configuration strings of the game state, by index (empty when not given).
    std::vector<QByteArray> configStrings;
    // The entity baselines of the game state, by number, and which numbers have one.
    std::vector<EntityState> baselines;
    std::vector<bool> hasBaseline;

    std::vector<Snapshot> snapshots;
    ChunkedArray<EntityState> entityPool;  // each decoded entity state once
    std::vector<std::uint32_t> entityRefs; // per snapshot, indices into entityPool
    std::vector<ServerCommand> commands;   // each once, in sequence order
    std::vector<ConfigStringChange> configStringChanges;
    std::vector<MessageError> errors;

    std::int64_t messages = 0; // blocks read
    // How the read ended: at the game's end marker, at the file's end without it, or at a
    // fault that stops the read (a new game state, a block length the game refuses, the
    // memory bound).
    enum class End { Marker, FileEnd, Stopped };
    End end = End::Stopped;

    const EntityState& entity(const Snapshot& s, std::uint32_t i) const
    {
        return entityPool[entityRefs[s.firstEntity + i]];
    }
    // The entity numbered `number` in snapshot s, or null.
    const EntityState* findEntity(const Snapshot& s, int number) const;
};

// Decodes a whole demo of protocol (the number of its ".dm_N" name; 0 for a .dm3). Never
// throws and never reads outside data; memory stays within a bound set by data's size.
// A protocol without tables gives a Demo with one error of kind BadMessageKind naming it
// ("protocol 43 is not supported") and nothing else.
Demo decode(QByteArrayView data, int protocol);

// A one-line text of an error kind ("cut message").
const char* errorKindName(ErrorKind kind);

} // namespace demo
