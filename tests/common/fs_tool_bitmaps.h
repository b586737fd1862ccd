// Cluster bitmaps of file system images as the file systems' own tools tell
// them (fsck.fat and mshowfat, ntfscluster and ntfscat, dump.exfat), never
// read by the code under test: the oracle for maps taken from a reported
// bitmap, and the source of a simulated partition's "bitmap_file". POSIX only.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::test {

inline std::string run_tool(const std::string& cmd) {
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
    return out;
}

inline bool have_tool(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The first number captured by `re` in `text`, or 0 when it is not there.
inline std::uint64_t tool_number(const std::string& text, const std::string& re) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(re))) return 0;
    return std::stoull(m[1]);
}

struct ToolBitmap {
    std::uint64_t cluster_bytes = 0;
    std::uint64_t lcn0 = 0;           // partition offset of the bitmap's first cluster
    std::uint64_t clusters = 0;       // clusters the bitmap covers
    std::uint64_t free_clusters = 0;  // as the tool counts them
    std::vector<bool> used;           // per LCN

    std::uint64_t used_count() const {
        std::uint64_t n = 0;
        for (bool b : used) n += b;
        return n;
    }
    // A simulated partition's "bitmap_file": the count, then each run of used LCNs.
    std::string sim_text() const {
        std::ostringstream out;
        out << "# from the file system's tools\nclusters " << clusters << "\n";
        for (std::uint64_t n = 0; n < clusters;) {
            if (!used[n]) {
                ++n;
                continue;
            }
            std::uint64_t e = n;
            while (e + 1 < clusters && used[e + 1]) ++e;
            out << n << "-" << e << "\n";
            n = e + 1;
        }
        return out.str();
    }
};

// FAT: the geometry from fsck.fat; every cluster chain of every file and
// folder from mshowfat (cluster 2 is LCN 0).
inline ToolBitmap fat_tool_bitmap(const std::string& img) {
    const std::string fsck = run_tool("fsck.fat -n -v " + img);
    ToolBitmap t;
    t.lcn0 = tool_number(fsck, R"(Data area starts at byte (\d+))");
    t.cluster_bytes = tool_number(fsck, R"((\d+) bytes per cluster)");
    t.clusters = tool_number(fsck, R"(\d+/(\d+) clusters)");
    t.free_clusters = t.clusters - tool_number(fsck, R"((\d+)/\d+ clusters)");
    t.used.assign(t.clusters, false);
    std::string paths = "::/\n" + run_tool("mdir -/ -b -i " + img + " ::");
    std::istringstream lines(paths);
    std::string path;
    const std::regex chain(R"(<(\d+)(?:-(\d+))?>)");
    while (std::getline(lines, path)) {
        if (path.empty()) continue;
        const std::string chains = run_tool("mshowfat -i " + img + " '" + path + "'");
        for (std::sregex_iterator it(chains.begin(), chains.end(), chain), end; it != end; ++it) {
            const std::uint64_t a = std::stoull((*it)[1]);
            const std::uint64_t b = (*it)[2].matched ? std::stoull((*it)[2]) : a;
            for (std::uint64_t c = a; c <= b && c - 2 < t.clusters; ++c) t.used[c - 2] = true;
        }
    }
    return t;
}

inline std::vector<unsigned char> bytes_of(const std::string& data) {
    return std::vector<unsigned char>(data.begin(), data.end());
}

// NTFS: the geometry and free count from ntfscluster, the bits from the
// $Bitmap file as ntfscat reads it (LCN 0 is the partition's first byte).
inline ToolBitmap ntfs_tool_bitmap(const std::string& img) {
    const std::string info = run_tool("ntfscluster -i " + img);
    ToolBitmap t;
    t.cluster_bytes = tool_number(info, R"(bytes per cluster\s*:\s*(\d+))");
    t.clusters = tool_number(info, R"(bytes per volume\s*:\s*(\d+))") / t.cluster_bytes;
    t.free_clusters = tool_number(info, R"(bytes of free space\s*:\s*(\d+))") / t.cluster_bytes;
    const std::vector<unsigned char> bits =
        bytes_of(run_tool("ntfscat " + img + " '$Bitmap' 2>/dev/null"));
    t.used.assign(t.clusters, false);
    for (std::uint64_t n = 0; n < t.clusters && n / 8 < bits.size(); ++n)
        t.used[n] = (bits[n / 8] >> (n % 8)) & 1;
    return t;
}

// exFAT: dump.exfat names the cluster heap, the cluster count and where the
// allocation bitmap lies; its bytes are read from there.
inline ToolBitmap exfat_tool_bitmap(const std::string& img) {
    const std::string dump = run_tool("dump.exfat " + img);
    ToolBitmap t;
    const std::uint64_t sector = std::uint64_t{1}
                                 << tool_number(dump, R"(Sector Size Bits:\s*(\d+))");
    t.cluster_bytes = sector << tool_number(dump, R"(Sector per Cluster bits:\s*(\d+))");
    t.lcn0 = tool_number(dump, R"(Cluster Heap Offset \(sector offset\):\s*(\d+))") * sector;
    t.clusters = tool_number(dump, R"(Cluster Count:\s*(\d+))");
    t.free_clusters = tool_number(dump, R"(Free Clusters:\s*(\d+))");
    const std::uint64_t first = tool_number(dump, R"(Bitmap start cluster:\s*(\d+))");
    const std::uint64_t size = tool_number(dump, R"(Bitmap size:\s*(\d+))");
    std::ifstream f(img, std::ios::binary);
    f.seekg(static_cast<std::streamoff>(t.lcn0 + (first - 2) * t.cluster_bytes));
    std::vector<unsigned char> bits(size);
    f.read(reinterpret_cast<char*>(bits.data()), static_cast<std::streamsize>(size));
    t.used.assign(t.clusters, false);
    for (std::uint64_t n = 0; n < t.clusters && n / 8 < bits.size(); ++n)
        t.used[n] = (bits[n / 8] >> (n % 8)) & 1;
    return t;
}

}  // namespace velmora::test
