// The field tables and game numbers of each protocol the decoder reads. Facts of the game,
// written from the protocol's documentation and the engine's public source (ioquake3): the
// order in which a delta sends the fields and their widths are what the engine's
// message code sends, the event and item numbers what its game code gives them.
#include "demo/FieldTables.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cstddef>

namespace demo {
namespace {

// Protocols 66, 67 and 68 (the game's point releases 1.30 to 1.32), 70 and 71 (the engine's
// open-source successor as OpenArena runs it): the same entity and player deltas.
constexpr NetField EntityFields68[] = {
    {EsPosTime, 32},         {EsPosBase0, 0},         {EsPosBase1, 0},        {EsPosDelta0, 0},
    {EsPosDelta1, 0},        {EsPosBase2, 0},         {EsAposBase1, 0},       {EsPosDelta2, 0},
    {EsAposBase0, 0},        {EsEvent, 10},           {EsAngles21, 0},        {EsType, 8},
    {EsTorsoAnim, 8},        {EsEventParm, 8},        {EsLegsAnim, 8},        {EsGroundEntityNum, GEntityNumBits},
    {EsPosType, 8},          {EsFlags, 19},           {EsOtherEntityNum, GEntityNumBits}, {EsWeapon, 8},
    {EsClientNum, 8},        {EsAngles1, 0},          {EsPosDuration, 32},    {EsAposType, 8},
    {EsOrigin0, 0},          {EsOrigin1, 0},          {EsOrigin2, 0},         {EsSolid, 24},
    {EsPowerups, 16},        {EsModelIndex, 8},       {EsOtherEntityNum2, GEntityNumBits}, {EsLoopSound, 8},
    {EsGeneric1, 8},         {EsOrigin22, 0},         {EsOrigin20, 0},        {EsOrigin21, 0},
    {EsModelIndex2, 8},      {EsAngles0, 0},          {EsTime, 32},           {EsAposTime, 32},
    {EsAposDuration, 32},    {EsAposBase2, 0},        {EsAposDelta0, 0},      {EsAposDelta1, 0},
    {EsAposDelta2, 0},       {EsTime2, 32},           {EsAngles2, 0},         {EsAngles20, 0},
    {EsAngles22, 0},         {EsConstantLight, 32},   {EsFrame, 16},
};
static_assert(sizeof EntityFields68 / sizeof EntityFields68[0] == EntityFieldCount);

constexpr NetField PlayerFields68[] = {
    {PsCommandTime, 32},     {PsOrigin0, 0},          {PsOrigin1, 0},         {PsBobCycle, 8},
    {PsVelocity0, 0},        {PsVelocity1, 0},        {PsViewAngles1, 0},     {PsViewAngles0, 0},
    {PsWeaponTime, -16},     {PsOrigin2, 0},          {PsVelocity2, 0},       {PsLegsTimer, 8},
    {PsPmTime, -16},         {PsEventSequence, 16},   {PsTorsoAnim, 8},       {PsMovementDir, 4},
    {PsEvents0, 8},          {PsLegsAnim, 8},         {PsEvents1, 8},         {PsPmFlags, 16},
    {PsGroundEntityNum, GEntityNumBits}, {PsWeaponState, 4}, {PsEFlags, 16},  {PsExternalEvent, 10},
    {PsGravity, 16},         {PsSpeed, 16},           {PsDeltaAngles1, 16},   {PsExternalEventParm, 8},
    {PsViewHeight, -8},      {PsDamageEvent, 8},      {PsDamageYaw, 8},       {PsDamagePitch, 8},
    {PsDamageCount, 8},      {PsGeneric1, 8},         {PsPmType, 8},          {PsDeltaAngles0, 16},
    {PsDeltaAngles2, 16},    {PsTorsoTimer, 12},      {PsEventParms0, 8},     {PsEventParms1, 8},
    {PsClientNum, 8},        {PsWeapon, 5},           {PsViewAngles2, 0},     {PsGrapplePoint0, 0},
    {PsGrapplePoint1, 0},    {PsGrapplePoint2, 0},    {PsJumppadEnt, GEntityNumBits}, {PsLoopSound, 16},
};
static_assert(sizeof PlayerFields68 / sizeof PlayerFields68[0] == PlayerFieldCount);

// Means of death of the game's own rules (1.30 to 1.32).
constexpr const char* MeansOfDeath68[] = {
    "unknown", "shotgun", "gauntlet", "machinegun", "grenade", "grenade splash", "rocket", "rocket splash",
    "plasma", "plasma splash", "railgun", "lightning", "bfg", "bfg splash", "water", "slime", "lava", "crush",
    "telefrag", "falling", "suicide", "target laser", "trigger hurt", "grapple",
};
// The same with the team arena's weapons before the grapple (OpenArena's rules).
constexpr const char* MeansOfDeath71[] = {
    "unknown", "shotgun", "gauntlet", "machinegun", "grenade", "grenade splash", "rocket", "rocket splash",
    "plasma", "plasma splash", "railgun", "lightning", "bfg", "bfg splash", "water", "slime", "lava", "crush",
    "telefrag", "falling", "suicide", "target laser", "trigger hurt", "nail", "chaingun", "proximity mine",
    "kamikaze", "juiced", "grapple",
};

constexpr GameNumbers::Item Powerups68[] = {
    {28, "Quad Damage"}, {29, "Battle Suit"}, {30, "Speed"}, {31, "Invisibility"}, {32, "Regeneration"},
    {33, "Flight"},
};

// The numbers every release shares, with those that differ: the obituary event, the means
// of death, the configuration strings of the level's start time and of the intermission.
template <std::size_t MeansCount>
constexpr GameNumbers gameNumbers(int obituary, const char* const (&means)[MeansCount], int levelStartTime, int intermission)
{
    return GameNumbers{13, 1, 19, obituary, means, int(MeansCount), 20,
                       Powerups68, int(sizeof Powerups68 / sizeof Powerups68[0]),
                       6, 7, 5, levelStartTime, intermission, 544, 0};
}

constexpr GameNumbers Numbers68 = gameNumbers(60, MeansOfDeath68, 21, 22);
constexpr GameNumbers Numbers71 = gameNumbers(60, MeansOfDeath71, 21, 22);

// The plain formats: .dm_48 (protocol 48, the game's release 1.27) and .dm3 (protocols 43
// and 45, releases 1.09 to 1.17). No Huffman coding, and a player-state delta carries a bit
// for every field of its table (no field count). The tables were fitted to the recordings
// (DESIGN.md, "Plain formats") and agree with the protocol's documentation: the fields run
// in the order of the game's player state, except that the torso timer comes before the legs
// animation; after the damage fields the grapple point, then the fields of the 1.27 release
// (jump pad, loop sound, generic1), which a .dm3 player state lacks; the widths are those of
// the later protocols except, in a .dm3, the external event (8 bits). Fields the recordings
// never send (torso timer, grapple point, jump pad, loop sound, generic1) are as documented,
// unverified.
constexpr NetField PlayerFields48[] = {
    {PsCommandTime, 32},     {PsPmType, 8},           {PsBobCycle, 8},        {PsPmFlags, 16},
    {PsPmTime, -16},         {PsOrigin0, 0},          {PsOrigin1, 0},         {PsOrigin2, 0},
    {PsVelocity0, 0},        {PsVelocity1, 0},        {PsVelocity2, 0},       {PsWeaponTime, -16},
    {PsGravity, 16},         {PsSpeed, 16},           {PsDeltaAngles0, 16},   {PsDeltaAngles1, 16},
    {PsDeltaAngles2, 16},    {PsGroundEntityNum, GEntityNumBits}, {PsLegsTimer, 8}, {PsTorsoTimer, 12},
    {PsLegsAnim, 8},         {PsTorsoAnim, 8},        {PsMovementDir, 4},     {PsEFlags, 16},
    {PsEventSequence, 16},   {PsEvents0, 8},          {PsEvents1, 8},         {PsEventParms0, 8},
    {PsEventParms1, 8},      {PsExternalEvent, 10},   {PsExternalEventParm, 8}, {PsClientNum, 8},
    {PsWeapon, 5},           {PsWeaponState, 4},      {PsViewAngles0, 0},     {PsViewAngles1, 0},
    {PsViewAngles2, 0},      {PsViewHeight, -8},      {PsDamageEvent, 8},     {PsDamageYaw, 8},
    {PsDamagePitch, 8},      {PsDamageCount, 8},      {PsGrapplePoint0, 0},   {PsGrapplePoint1, 0},
    {PsGrapplePoint2, 0},    {PsJumppadEnt, GEntityNumBits}, {PsLoopSound, 16}, {PsGeneric1, 8},
};
static_assert(sizeof PlayerFields48 / sizeof PlayerFields48[0] == PlayerFieldCount);

// The plain formats' entity state: every field in the order of the game's entity state
// (struct order), a masked delta naming them by their place here. The .dm_48 table; the
// .dm3 one lacks its last field (generic1) and sends the flags in 16 bits. Order and widths
// as the protocol's documentation gives them; checked: every snapshot of the five
// recordings parses to its end mark (DESIGN.md, "Plain formats").
constexpr NetField EntityFields48[] = {
    {EsType, 8},             {EsFlags, 19},           {EsPosType, 8},         {EsPosTime, 32},
    {EsPosDuration, 32},     {EsPosBase0, 0},         {EsPosBase1, 0},        {EsPosBase2, 0},
    {EsPosDelta0, 0},        {EsPosDelta1, 0},        {EsPosDelta2, 0},       {EsAposType, 8},
    {EsAposTime, 32},        {EsAposDuration, 32},    {EsAposBase0, 0},       {EsAposBase1, 0},
    {EsAposBase2, 0},        {EsAposDelta0, 0},       {EsAposDelta1, 0},      {EsAposDelta2, 0},
    {EsTime, 32},            {EsTime2, 32},           {EsOrigin0, 0},         {EsOrigin1, 0},
    {EsOrigin2, 0},          {EsOrigin20, 0},         {EsOrigin21, 0},        {EsOrigin22, 0},
    {EsAngles0, 0},          {EsAngles1, 0},          {EsAngles2, 0},         {EsAngles20, 0},
    {EsAngles21, 0},         {EsAngles22, 0},         {EsOtherEntityNum, GEntityNumBits},
    {EsOtherEntityNum2, GEntityNumBits},              {EsGroundEntityNum, GEntityNumBits},
    {EsLoopSound, 8},        {EsConstantLight, 32},   {EsModelIndex, 8},      {EsModelIndex2, 8},
    {EsFrame, 16},           {EsClientNum, 8},        {EsSolid, 24},          {EsEvent, 10},
    {EsEventParm, 8},        {EsPowerups, 16},        {EsWeapon, 8},          {EsLegsAnim, 8},
    {EsTorsoAnim, 8},        {EsGeneric1, 8},
};
static_assert(sizeof EntityFields48 / sizeof EntityFields48[0] == EntityFieldCount);
constexpr int EntityCount48 = EntityFieldCount;

constexpr int EntityCountDm3 = EntityFieldCount - 1;
constexpr std::array<NetField, EntityCountDm3> EntityFieldsDm3 = [] {
    std::array<NetField, EntityCountDm3> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = EntityFields48[i].slot == EsFlags ? NetField{EsFlags, 16} : EntityFields48[i];
    return out;
}();

// The .dm3 player state: the .dm_48 one without the fields of the later release, its
// external event 8 bits wide.
constexpr int PlayerCountDm3 = PlayerFieldCount - 3;
constexpr std::array<NetField, PlayerCountDm3> PlayerFieldsDm3 = [] {
    std::array<NetField, PlayerCountDm3> out{};
    std::size_t n = 0;
    for (const NetField& f : PlayerFields48) {
        if (f.slot == PsGeneric1 || f.slot == PsLoopSound || f.slot == PsJumppadEnt)
            continue;
        out[n++] = f.slot == PsExternalEvent ? NetField{f.slot, 8} : f;
    }
    return out;
}();

// The plain formats' game numbers, established from the recordings (DESIGN.md): the later
// ones, but for the .dm3 obituary (57: its release had three events fewer before it) and its
// configuration strings. The obituaries after a match's start add up to its final score
// table, and their means of death are the attackers' weapons.
constexpr GameNumbers Numbers48 = gameNumbers(60, MeansOfDeath68, 21, 22);
constexpr GameNumbers NumbersDm3 = gameNumbers(57, MeansOfDeath68, 13, 14);

constexpr int FieldCount68 = int(sizeof EntityFields68 / sizeof EntityFields68[0]);
constexpr int PlayerCount68 = int(sizeof PlayerFields68 / sizeof PlayerFields68[0]);

constexpr ProtocolTables Tables[] = {
    {0, false, false, true, false, true, EntityFieldsDm3.data(), EntityCountDm3, PlayerFieldsDm3.data(), PlayerCountDm3,
     NumbersDm3},
    {48, false, true, false, false, true, EntityFields48, EntityCount48, PlayerFields48, PlayerCount68, Numbers48},
    {66, true, true, false, true, false, EntityFields68, FieldCount68, PlayerFields68, PlayerCount68, Numbers68},
    {67, true, true, false, true, false, EntityFields68, FieldCount68, PlayerFields68, PlayerCount68, Numbers68},
    {68, true, true, false, true, false, EntityFields68, FieldCount68, PlayerFields68, PlayerCount68, Numbers68},
    {70, true, true, false, true, false, EntityFields68, FieldCount68, PlayerFields68, PlayerCount68, Numbers71},
    {71, true, true, false, true, false, EntityFields68, FieldCount68, PlayerFields68, PlayerCount68, Numbers71},
};

} // namespace

// The masks a masked entity delta names by index: the sets of fields that most often change
// together (a player's move and turn, an item's respawn event...), as the protocol's
// documentation lists them; the same for both plain formats.
constexpr std::uint64_t CommonEntityMasks[ExplicitEntityMask] = {
    0x8060,         0x60,           0xC060,         0x2000000000E1, 0x100000008060, 0x80E0,
    0xC0E0,         0x100000000000, 0x8040,         0x8020,         0x100008060,    0x8000000007ED,
    0xE0,           0x3000000007ED, 0x80,           0x40,           0x10000000C0E0, 0x100000000060,
    0x20,           0x2004000000E1, 0x202001C000E1, 0x10000C0E0,    0x4060,         0xC040,
    0x10000C060,    0x10000000C060, 0x1000100008060, 0x300000008060, 0x1000000080E0, 0xC020,
    0x2000000008060,
};
// Every common mask names fields of the .dm3 table, the shorter one.
static_assert(std::all_of(std::begin(CommonEntityMasks), std::end(CommonEntityMasks),
                          [](std::uint64_t m) { return (m >> EntityCountDm3) == 0; }));

const ProtocolTables* tablesFor(int protocol)
{
    for (const ProtocolTables& t : Tables)
        if (t.protocol == protocol)
            return &t;
    return nullptr;
}

const char* supportedProtocols()
{
    return ".dm3, .dm_48, .dm_66, .dm_67, .dm_68, .dm_70, .dm_71";
}

} // namespace demo
