// Round trips against python3's json module: python writes a corpus of random documents in every
// output form it has, this parser and stringifier rewrite each one, and python checks that every
// rewrite loads to the same structure as its original.

#include "json/JsonFixture.h"
#include "tests/support/TemporaryFolder.h"

#include "vm/core/String.h"
#include "vm/json/JsonParser.h"
#include "vm/json/JsonStringifier.h"

#include "gc/CollectorSettings.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace jsontest {
namespace {

const char* const kCorpusScript = R"PY(
import json, random, sys
rng = random.Random(20261214)
def text():
    pools = [
        lambda: chr(rng.randrange(0, 0x20)),
        lambda: rng.choice('"\\/\b\f\n\r\t'),
        lambda: chr(rng.randrange(0x20, 0x7f)),
        lambda: chr(rng.randrange(0x80, 0x800)),
        lambda: chr(rng.choice([rng.randrange(0x800, 0xd800), rng.randrange(0xe000, 0x10000)])),
        lambda: chr(rng.randrange(0x10000, 0x110000)),
    ]
    return ''.join(rng.choice(pools)() for _ in range(rng.randrange(0, 12)))
def number():
    kind = rng.randrange(6)
    if kind == 0: return rng.randrange(-100, 100)
    if kind == 1: return rng.randrange(-2**53, 2**53)
    if kind == 2: return rng.uniform(-1e6, 1e6)
    if kind == 3: return rng.uniform(-1, 1) * 10.0 ** rng.randrange(-300, 300)
    if kind == 4: return float(rng.randrange(-2**31, 2**31))
    return rng.choice([0.1, 0.5, 1e21, 1e-7, 5e-324, 1.7976931348623157e308, -0.0])
def value(depth):
    kind = rng.randrange(8 if depth < 6 else 5)
    if kind == 0: return None
    if kind == 1: return rng.random() < 0.5
    if kind == 2: return number()
    if kind in (3, 4): return text()
    if kind in (5, 6): return {text(): value(depth + 1) for _ in range(rng.randrange(0, 6))}
    return [value(depth + 1) for _ in range(rng.randrange(0, 6))]
def dump(v):
    indent = rng.choice([None, None, 0, 2, '\t'])
    separators = rng.choice([None, (',', ':'), (' , ', ' : ')])
    return json.dumps(v, ensure_ascii=rng.random() < 0.5, indent=indent, separators=separators)
docs = [dump(value(0)) for _ in range(400)]
docs += ['  [1, 2 ,3]  ', '{"a":1,"a":2}', '"\\u00E9\\u00e9\\/"', '1E+2', '-0', '-0.0', '[1e-2,2.5E3,-1.0e+0]',
         '"\\ud83d\\ude00"', '{"\\u0061":[{},[],""]}', '[true,false,null]', '"\\"\\\\\\b\\f\\n\\r\\t"']
sys.stdout.buffer.write(b'\0'.join(d.encode('utf-8') for d in docs))
)PY";

const char* const kCompareScript = R"PY(
import json, sys
from decimal import Decimal, ROUND_HALF_UP
# Numbers are written as String(n) writes them: the exponential layout (below 1e-6 or from 1e21 on)
# cuts the shortest digits to 15, rounding by the next digit (so the largest doubles come back infinite).
def cut15(v):
    d = Decimal(repr(v))
    return float(d.quantize(Decimal(1).scaleb(d.adjusted() - 14), rounding=ROUND_HALF_UP))
def norm(v):
    if isinstance(v, bool) or v is None or isinstance(v, str): return v
    if isinstance(v, (int, float)):
        v = float(v)
        return cut15(v) if v != 0 and (abs(v) < 1e-6 or 1e21 <= abs(v) < float('inf')) else v
    if isinstance(v, list): return [norm(x) for x in v]
    return {k: norm(x) for k, x in v.items()}
originals = open(sys.argv[1], 'rb').read().split(b'\0')
rewrites = open(sys.argv[2], 'rb').read().split(b'\0')
per = len(rewrites) // len(originals)
bad = 0
for i, original in enumerate(originals):
    expected = norm(json.loads(original.decode('utf-8')))
    for rewrite in rewrites[i * per:(i + 1) * per]:
        if norm(json.loads(rewrite.decode('utf-8'))) != expected:
            bad += 1
            if bad <= 5:
                print('mismatch:', original[:200], '->', rewrite[:200])
print(len(originals), 'documents,', bad, 'mismatches')
sys.exit(1 if bad else 0)
)PY";

class TempFile {
public:
    explicit TempFile(const char* stem)
    {
        path = tests::temporaryPattern(stem);
        int fd = mkstemp(path.data());
        if (fd >= 0)
            close(fd);
    }
    ~TempFile() { std::remove(path.c_str()); }
    std::string read() const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }
    void write(const std::string& content) const { std::ofstream(path, std::ios::binary) << content; }
    std::string path;
};

bool havePython()
{
    return std::system("python3 -c 'import json' >/dev/null 2>&1") == 0;
}

std::vector<std::string> split(const std::string& content)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = content.find('\0', start)) != std::string::npos; start = end + 1)
        parts.push_back(content.substr(start, end - start));
    parts.push_back(content.substr(start));
    return parts;
}

TEST_F(JsonTest, RoundTripsAgreeWithPython)
{
    if (!havePython())
        GTEST_SKIP() << "python3 is not available";
    TempFile script("json-corpus"), compare("json-compare"), corpus("json-docs"), rewrites("json-rewrites");
    script.write(kCorpusScript);
    compare.write(kCompareScript);
    ASSERT_EQ(std::system(("python3 " + script.path + " > " + corpus.path).c_str()), 0);
    std::vector<std::string> documents = split(corpus.read());
    ASSERT_GT(documents.size(), 400u);
    std::string out;
    const char* const gaps[] = {"", "  ", "\t"};
    bool first = true;
    for (size_t i = 0; i < documents.size(); ++i) {
        for (const char* gap : gaps) {
            std::string text;
            int32_t error = errorOf([&] { text = stringify(parse(documents[i]), nullptr, nullptr, gap); });
            ASSERT_EQ(error, 0) << lastMessage << " in document " << i << ": " << documents[i].substr(0, 200);
            if (!first)
                out += '\0';
            first = false;
            out += text;
        }
    }
    rewrites.write(out);
    EXPECT_EQ(std::system(("python3 " + compare.path + " " + corpus.path + " " + rewrites.path).c_str()), 0);
}

// Collections at every allocation: the members and values the parser holds on the native stack
// between batches, its recent keys and values, and the escaped text it decodes must all survive.
class GreedyJsonTest : public JsonTest {
protected:
    void SetUp() override { start(gc::CollectorSettings::kGreedy); }
};

TEST_F(GreedyJsonTest, DocumentsSurviveCollectionsAtEveryAllocation)
{
    // More records than a batch holds, each repeating keys and short values, with escapes that stay
    // 8-bit and one that needs 16 bits.
    std::string text = "[";
    for (int i = 0; i < 36; ++i) {
        std::string n = std::to_string(i);
        text += (i ? "," : "") + std::string("{\"id\":") + n + ",\"name\":\"item" + n +
                "\",\"tags\":[\"a\",\"c\\n\\\"q\\\"\",\"\\u0100" + n + "\"],\"pos\":{\"x\":0.12345678901234" + n +
                ",\"y\":" + n + "},\"ok\":true}";
    }
    text += "]";
    // Member order follows the table slots of the keys, which a collection may intern anew: the
    // documents are compared by their values.
    auto check = [&](vm::Atom document) {
        for (const char* index : {"1", "35"}) {
            vm::Atom record = get(document, index);
            std::string n = index;
            EXPECT_EQ(utf8(get(record, "name")), "item" + n);
            vm::Atom tags = get(record, "tags");
            EXPECT_EQ(utf8(get(tags, "1")), "c\n\"q\"");
            EXPECT_EQ(utf8(get(tags, "2")), "\xC4\x80" + n);
            EXPECT_EQ(stringify(get(get(record, "pos"), "x")), "0.12345678901234" + n);
        }
    };
    vm::Atom parsed = parse(text);
    check(parsed);
    check(parse(stringify(parsed)));
}

} // namespace
} // namespace jsontest
