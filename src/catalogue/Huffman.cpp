/*
 * Builds the look-up table that decodes the fixed byte codes, and can also derive such codes from
 * the byte frequencies. Decoding rests on Codes alone: the first call of decoder() fills the
 * table, which is const from then on. codesFromFrequencies feeds ByteFrequencies into an
 * AdaptiveTree one occurrence at a time, then reads each code off the path between a leaf and the
 * root. The tree's shape depends on the order of bytes, swaps and list fix-ups as well as on the
 * weights, so reordering those steps can change the codes.
 */
#include "catalogue/Huffman.h"

#include <utility>
#include <vector>

namespace huffman {

// Every count must be at least 1: a byte that is never fed gets no leaf, and codesFromFrequencies
// would then start its walk at index None.
const std::uint32_t ByteFrequencies[256] = {
    250315, 41193, 6292, 7106, 3730, 3750, 6110, 23283, 33317, 6950, 7838, 9714, 9257, 17259, 3949, 1778,
    8288, 1604, 1590, 1663, 1100, 1213, 1238, 1134, 1749, 1059, 1246, 1149, 1273, 4486, 2805, 3472,
    21819, 1159, 1670, 1066, 1043, 1012, 1053, 1070, 1726, 888, 1180, 850, 960, 780, 1752, 3296,
    10630, 4514, 5881, 2685, 4650, 3837, 2093, 1867, 2584, 1949, 1972, 940, 1134, 1788, 1670, 1206,
    5719, 6128, 7222, 6654, 3710, 3795, 1492, 1524, 2215, 1140, 1355, 971, 2180, 1248, 1328, 1195,
    1770, 1078, 1264, 1266, 1168, 965, 1155, 1186, 1347, 1228, 1529, 1600, 2617, 2048, 2546, 3275,
    2410, 3585, 2504, 2800, 2675, 6146, 3663, 2840, 14253, 3164, 2221, 1687, 3208, 2739, 3512, 4796,
    4091, 3515, 5288, 4016, 7937, 6031, 5360, 3924, 4892, 3743, 4566, 4807, 5852, 6400, 6225, 8291,
    23243, 7838, 7073, 8935, 5437, 4483, 3641, 5256, 5312, 5328, 5370, 3492, 2458, 1694, 1821, 2121,
    1916, 1149, 1516, 1367, 1236, 1029, 1258, 1104, 1245, 1006, 1149, 1025, 1241, 952, 1287, 997,
    1713, 1009, 1187, 879, 1099, 929, 1078, 951, 1656, 930, 1153, 1030, 1262, 1062, 1214, 1060,
    1621, 930, 1106, 912, 1034, 892, 1158, 990, 1175, 850, 1121, 903, 1087, 920, 1144, 1056,
    3462, 2240, 4397, 12136, 7758, 1345, 1307, 3278, 1950, 886, 1023, 1112, 1077, 1042, 1061, 1071,
    1484, 1001, 1096, 915, 1052, 995, 1070, 876, 1111, 851, 1059, 805, 1112, 923, 1103, 817,
    1899, 1872, 976, 841, 1127, 956, 1159, 950, 7791, 954, 1289, 933, 1127, 3207, 1020, 927,
    1355, 768, 1040, 745, 952, 805, 1073, 740, 1013, 805, 1008, 796, 996, 1057, 11457, 13504,
};

// Byte 2's {0x048, 7} is 1001000 in binary and is read from the low end: 0, 0, 0, 1, 0, 0, 1. No
// code may be the beginning of another, or their entries in the decoder's table would overwrite
// each other. Frequent bytes have short codes: byte 0 takes 2 bits, while byte 247, with the
// lowest count (740), takes 11.
const Code Codes[256] = {
    {0x002, 2}, {0x01b, 5}, {0x048, 7}, {0x06c, 7}, {0x0a1, 8}, {0x011, 8}, {0x010, 7}, {0x03f, 6},
    {0x015, 5}, {0x034, 7}, {0x069, 7}, {0x00b, 7}, {0x013, 7}, {0x02d, 6}, {0x039, 8}, {0x0ac, 9},
    {0x025, 7}, {0x058, 9}, {0x1f0, 9}, {0x1f8, 9}, {0x1dd, 10}, {0x3f3, 10}, {0x22b, 10}, {0x323, 10},
    {0x0f4, 9}, {0x18d, 10}, {0x0ab, 10}, {0x363, 10}, {0x1eb, 10}, {0x043, 8}, {0x04f, 9}, {0x0d4, 8},
    {0x037, 6}, {0x0d3, 10}, {0x044, 9}, {0x2cd, 10}, {0x3c5, 10}, {0x3f9, 10}, {0x30d, 10}, {0x3cd, 10},
    {0x094, 9}, {0x1ac, 10}, {0x033, 10}, {0x014, 10}, {0x271, 10}, {0x2f0, 10}, {0x1f4, 9}, {0x078, 8},
    {0x027, 7}, {0x0c3, 8}, {0x0ef, 8}, {0x197, 9}, {0x053, 8}, {0x0b1, 8}, {0x00d, 9}, {0x161, 9},
    {0x007, 9}, {0x0f1, 9}, {0x199, 9}, {0x191, 10}, {0x123, 10}, {0x0bc, 9}, {0x144, 9}, {0x1f3, 10},
    {0x0cf, 8}, {0x050, 7}, {0x07c, 7}, {0x004, 7}, {0x021, 8}, {0x051, 8}, {0x080, 9}, {0x070, 9},
    {0x13d, 9}, {0x063, 10}, {0x2d7, 10}, {0x371, 10}, {0x19d, 9}, {0x2ab, 10}, {0x1c7, 10}, {0x333, 10},
    {0x12c, 9}, {0x09d, 10}, {0x16b, 10}, {0x36b, 10}, {0x1d3, 10}, {0x171, 10}, {0x1e3, 10}, {0x233, 10},
    {0x0d7, 10}, {0x2cb, 10}, {0x170, 9}, {0x0a8, 9}, {0x0c7, 9}, {0x105, 9}, {0x0eb, 9}, {0x0d8, 8},
    {0x0f3, 9}, {0x03c, 8}, {0x1ab, 9}, {0x18f, 9}, {0x097, 9}, {0x030, 7}, {0x041, 8}, {0x14f, 9},
    {0x01c, 6}, {0x028, 8}, {0x0bd, 9}, {0x0c4, 9}, {0x098, 8}, {0x08f, 9}, {0x00c, 8}, {0x0b3, 8},
    {0x085, 8}, {0x08c, 8}, {0x047, 8}, {0x079, 8}, {0x059, 7}, {0x040, 7}, {0x017, 8}, {0x019, 8},
    {0x04b, 8}, {0x0e1, 8}, {0x0a3, 8}, {0x073, 8}, {0x06f, 8}, {0x068, 7}, {0x008, 7}, {0x065, 7},
    {0x01f, 6}, {0x029, 7}, {0x04c, 7}, {0x07d, 7}, {0x00f, 8}, {0x083, 8}, {0x001, 8}, {0x087, 8},
    {0x067, 8}, {0x0e7, 8}, {0x057, 8}, {0x074, 8}, {0x1cb, 9}, {0x1c4, 9}, {0x081, 9}, {0x04d, 9},
    {0x131, 9}, {0x163, 10}, {0x180, 9}, {0x3d7, 10}, {0x02b, 10}, {0x145, 10}, {0x06b, 10}, {0x03d, 10},
    {0x32b, 10}, {0x0f9, 10}, {0x0e3, 10}, {0x245, 10}, {0x12b, 10}, {0x031, 10}, {0x3eb, 10}, {0x1b9, 10},
    {0x114, 9}, {0x1f9, 10}, {0x133, 10}, {0x02c, 10}, {0x2dd, 10}, {0x1c1, 10}, {0x31d, 10}, {0x1d1, 10},
    {0x138, 9}, {0x061, 10}, {0x2e3, 10}, {0x345, 10}, {0x26b, 10}, {0x0cd, 10}, {0x0cb, 10}, {0x14d, 10},
    {0x038, 9}, {0x3c1, 10}, {0x23d, 10}, {0x3bc, 10}, {0x0c5, 10}, {0x3ac, 10}, {0x3e3, 10}, {0x299, 10},
    {0x3d3, 10}, {0x214, 10}, {0x203, 10}, {0x1bc, 10}, {0x29d, 10}, {0x381, 10}, {0x263, 10}, {0x08d, 10},
    {0x054, 8}, {0x103, 9}, {0x05d, 8}, {0x020, 6}, {0x009, 7}, {0x3c7, 10}, {0x307, 10}, {0x0b8, 8},
    {0x1f1, 9}, {0x22c, 10}, {0x045, 10}, {0x003, 10}, {0x11d, 10}, {0x1c5, 10}, {0x34d, 10}, {0x01d, 10},
    {0x000, 9}, {0x3b9, 10}, {0x0dd, 10}, {0x181, 10}, {0x10d, 10}, {0x0b9, 10}, {0x1cd, 10}, {0x394, 10},
    {0x1bd, 10}, {0x194, 10}, {0x38d, 10}, {0x158, 10}, {0x3bd, 10}, {0x0c1, 10}, {0x3dd, 10}, {0x0f8, 10},
    {0x0d1, 9}, {0x091, 9}, {0x099, 10}, {0x2f8, 10}, {0x023, 10}, {0x071, 10}, {0x2d3, 10}, {0x391, 10},
    {0x049, 7}, {0x231, 10}, {0x107, 10}, {0x261, 10}, {0x223, 10}, {0x018, 8}, {0x205, 10}, {0x2c1, 10},
    {0x1d7, 10}, {0x0f0, 10}, {0x2c5, 10}, {0x300, 10}, {0x3d1, 10}, {0x3a8, 10}, {0x21d, 10}, {0x500, 11},
    {0x005, 10}, {0x358, 10}, {0x2f9, 10}, {0x1a8, 10}, {0x2b9, 10}, {0x28d, 10}, {0x02f, 7}, {0x024, 6},
};

namespace {

constexpr int None = -1;
// This and Internal lie above 255, so neither can be mistaken for a byte value.
constexpr int NotYetSent = 256; // the leaf of weight 0
constexpr int Internal = 257;
// The tree needs at most 513 nodes: the first leaf, plus a leaf and an inner node for each of 256
// bytes. newNode checks no bound, so more symbols need a larger value here.
constexpr int MaxNodes = 2 * 257;

// The adaptive coder's state, with node indices for pointers. Nodes form a tree (left,
// right, parent) and one list ordered by rank (prev towards lower weights, next towards
// higher ones). Each node names a shared "block head" cell holding the highest-ranked node
// of its weight; nodes of equal weight share the cell.
class AdaptiveTree {
public:
    AdaptiveTree()
    {
        m_nodes.fill(Node{});
        m_leaf.fill(None);
        // This node stays the list head for good: its weight remains 0 and increment is never
        // started on it, so no swap moves it.
        m_root = m_listHead = newNode();
        m_nodes[m_root].symbol = NotYetSent;
    }

    void addOne(int symbol)
    {
        if (m_leaf[symbol] != None) {
            increment(m_leaf[symbol]);
            return;
        }
        // A new symbol: the "not yet sent" leaf becomes an inner node over itself and the
        // new leaf; both new nodes enter the list just above it with weight 1.
        const int leaf = newNode();
        const int inner = newNode();
        Node& in = m_nodes[inner];
        in.symbol = Internal;
        in.weight = 1;
        // The inner node goes in first and already weighs 1, so the leaf inserted next finds it
        // directly above and shares its block cell. The list then runs: list head, new leaf, inner
        // node, older nodes.
        insertAboveListHead(inner, inner);
        Node& lf = m_nodes[leaf];
        lf.symbol = symbol;
        lf.weight = 1;
        insertAboveListHead(leaf, inner);

        // These references survive the calls above because m_nodes is a fixed array.
        Node& nyt = m_nodes[m_listHead];
        if (nyt.parent != None) {
            Node& p = m_nodes[nyt.parent];
            (p.left == m_listHead ? p.left : p.right) = inner;
        } else {
            m_root = inner;
        }
        in.right = leaf;
        in.left = m_listHead;
        in.parent = nyt.parent;
        nyt.parent = inner;
        lf.parent = inner;
        m_leaf[symbol] = leaf;
        // The inner node already counts the new occurrence (0 + 1), so counting resumes at its
        // parent. For the very first symbol that parent is None and increment does nothing.
        increment(in.parent);
    }

    int root() const { return m_root; }
    int left(int n) const { return m_nodes[n].left; }
    int right(int n) const { return m_nodes[n].right; }
    int symbol(int n) const { return m_nodes[n].symbol; }
    int parent(int n) const { return m_nodes[n].parent; }
    int leafOf(int symbol) const { return m_leaf[symbol]; }
    int nodeCount() const { return m_used; }

private:
    // Outside an update, an inner node weighs as much as its two children together, so the root's
    // weight is the number of bytes fed so far.
    struct Node {
        int left = None, right = None, parent = None;
        int next = None, prev = None;
        int head = None; // the block head cell
        std::uint32_t weight = 0;
        int symbol = 0;
    };

    int newNode() { return m_used++; }

    // Cells are named by index, not by address, because m_cells may move its storage when it
    // grows.
    int newCell()
    {
        if (!m_freeCells.empty()) {
            const int c = m_freeCells.back();
            m_freeCells.pop_back();
            return c;
        }
        m_cells.push_back(None);
        return int(m_cells.size()) - 1;
    }

    // Puts node right after the list head; a node of weight 1 joins the block of the node
    // it comes before when that one weighs 1 too (`owner` fills a new block's cell).
    void insertAboveListHead(int node, int owner)
    {
        Node& n = m_nodes[node];
        const int after = m_nodes[m_listHead].next;
        n.next = after;
        if (after != None) {
            m_nodes[after].prev = node;
            if (m_nodes[after].weight == 1) {
                n.head = m_nodes[after].head;
            } else {
                n.head = newCell();
                m_cells[n.head] = owner;
            }
        } else {
            n.head = newCell();
            m_cells[n.head] = node;
        }
        m_nodes[m_listHead].next = node;
        n.prev = m_listHead;
    }

    // Exchanges the places of two nodes in the tree (two children of one parent keep
    // their places, as in the game's coder).
    void swapInTree(int a, int b)
    {
        const int pa = m_nodes[a].parent, pb = m_nodes[b].parent;
        if (pa != None)
            (m_nodes[pa].left == a ? m_nodes[pa].left : m_nodes[pa].right) = b;
        else
            m_root = b;
        // The second test sees what the first assignment wrote. When both nodes have the same
        // parent, a therefore ends on the left and b on the right, whichever side each began on.
        // Looking up both slots beforehand would give a different tree.
        if (pb != None)
            (m_nodes[pb].left == b ? m_nodes[pb].left : m_nodes[pb].right) = a;
        else
            m_root = a;
        m_nodes[a].parent = pb;
        m_nodes[b].parent = pa;
    }

    // Exchanges the ranks of two nodes in the list.
    void swapInList(int a, int b)
    {
        Node& na = m_nodes[a];
        Node& nb = m_nodes[b];
        std::swap(na.next, nb.next);
        std::swap(na.prev, nb.prev);
        // Exchanging the links of two neighbours leaves one node's next pointing at itself, which
        // is put right here. The matching prev that points at its own node is overwritten by the
        // writes below.
        if (na.next == a)
            na.next = b;
        if (nb.next == b)
            nb.next = a;
        if (na.next != None)
            m_nodes[na.next].prev = a;
        if (nb.next != None)
            m_nodes[nb.next].prev = b;
        if (na.prev != None)
            m_nodes[na.prev].next = a;
        if (nb.prev != None)
            m_nodes[nb.prev].next = b;
    }

    void increment(int node)
    {
        // Up the tree: each node moves to the top of its block before its weight grows.
        while (node != None) {
            Node& n = m_nodes[node];
            if (n.next != None && m_nodes[n.next].weight == n.weight) {
                const int top = m_cells[n.head];
                // A parent weighs the same as its child when the child's sibling is the leaf of
                // weight 0. Swapping those two in the tree would make a node its own ancestor, so
                // only their ranks change.
                if (top != n.parent)
                    swapInTree(top, node);
                swapInList(top, node);
            }
            // The node now stands at the top of its block and is about to leave it. The next one
            // down takes over as head; if there is none, the block is empty and its cell can be
            // reused.
            if (n.prev != None && m_nodes[n.prev].weight == n.weight) {
                m_cells[n.head] = n.prev;
            } else {
                m_cells[n.head] = None;
                m_freeCells.push_back(n.head);
            }
            ++n.weight;
            // The node enters the heavier block at its lowest rank, so that block's head stays as
            // it is.
            if (n.next != None && m_nodes[n.next].weight == n.weight) {
                n.head = m_nodes[n.next].head;
            } else {
                n.head = newCell();
                m_cells[n.head] = node;
            }
            // The root is never put on m_pending, so each fix-up below has a parent to compare
            // with.
            if (n.parent == None)
                break;
            // The parent's increment runs before this node's last list fix-up.
            m_pending.push_back(node);
            node = n.parent;
        }
        // The list fix-ups that follow each parent's increment, the one nearest the root
        // first.
        while (!m_pending.empty()) {
            const int node = m_pending.back();
            m_pending.pop_back();
            Node& n = m_nodes[node];
            // Keeps a parent ranked above its child when their weights are equal. Feed one byte
            // twice: the leaf passes its parent and reaches weight 2, then the parent reaches 2 as
            // well but stands just below it. This swap puts the parent back on top, and the shared
            // cell must then name the parent.
            if (n.prev == n.parent) {
                swapInList(node, n.parent);
                if (m_cells[n.head] == node)
                    m_cells[n.head] = n.parent;
            }
        }
    }

    std::array<Node, MaxNodes> m_nodes;
    std::array<int, 257> m_leaf;
    std::vector<int> m_cells;
    std::vector<int> m_freeCells;
    std::vector<int> m_pending;
    int m_used = 0;
    int m_root = None;
    int m_listHead = None;
};

} // namespace

Decoder::Decoder()
{
    for (int symbol = 0; symbol < 256; ++symbol) {
        const Code code = Codes[symbol];
        // A code shorter than TableBits fills every window that starts with it, whatever bits
        // follow. Byte 0 (bits 0x002, length 2) fills 512 entries, 2, 6, 10 and so on, each
        // holding 0x0200. An 11-bit code fills exactly one. A length above TableBits would make
        // the shift count negative.
        for (std::uint32_t rest = 0; rest < (1u << (TableBits - code.length)); ++rest)
            m_table[code.bits | (rest << code.length)] = std::uint16_t(symbol | (code.length << 8));
    }
}

const Decoder& decoder()
{
    // C++ initialises a local static once, even when several threads make the first call together.
    static const Decoder d;
    return d;
}

std::array<Code, 256> codesFromFrequencies()
{
    AdaptiveTree adaptive;
    // All occurrences of one byte go in before the next byte starts: 250315 times 0, then 41193
    // times 1. Another order could build another tree from the same counts.
    for (int symbol = 0; symbol < 256; ++symbol)
        for (std::uint32_t i = 0; i < ByteFrequencies[symbol]; ++i)
            adaptive.addOne(symbol);
    std::array<Code, 256> codes{};
    for (int symbol = 0; symbol < 256; ++symbol) {
        Code code{0, 0};
        // The walk climbs from leaf to root, so each shift moves the earlier steps up and the
        // branch at the root ends in bit 0. A leaf that is the right child of the root's left
        // child gives 1, then (1 << 1) | 0 = 2 with length 2, the value in Codes[0].
        for (int n = adaptive.leafOf(symbol); adaptive.parent(n) != None; n = adaptive.parent(n)) {
            code.bits = (code.bits << 1) | (adaptive.right(adaptive.parent(n)) == n ? 1u : 0u);
            ++code.length;
        }
        codes[std::size_t(symbol)] = code;
    }
    return codes;
}

} // namespace huffman
