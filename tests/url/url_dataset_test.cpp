// The URL parser against ada's output for every line of the URL data set
// (url-dataset-kasztp.ada.tsv): href and each component, byte for byte. The
// table's header lines (starting with '#') say its columns and escaping; the
// test also checks that the table's inputs are the data set's lines, so that
// both files are the ones the table was made from.

#include "platform/url/url.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tamsy::url::Url;

const std::string k_dir = TAMSY_CONFORMANCE_DIR;

// line, input, href, protocol, username, password, hostname, port, pathname, search, hash
constexpr size_t k_columns = 11;
constexpr std::array<std::string_view, k_columns> k_column_names = { "line", "input", "href", "protocol", "username",
    "password", "hostname", "port", "pathname", "search", "hash" };

std::string read_file(const std::string& path, bool& ok)
{
    std::ifstream stream(path, std::ios::binary);
    ok = static_cast<bool>(stream);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Backslash is written "\\", TAB "\t", LF "\n", CR "\r", other bytes
// 0x00-0x1F and 0x7F "\xHH" in lower-case hex; everything else is raw.
bool unescape(std::string_view field, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        if (++i == field.size())
            return false;
        switch (field[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 'x': {
            int high = i + 1 < field.size() ? hex_digit(field[i + 1]) : -1;
            int low = i + 2 < field.size() ? hex_digit(field[i + 2]) : -1;
            if (high < 0 || low < 0)
                return false;
            out += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

// The URL API's getters over our record, in the table's column order after
// the input.
std::array<std::string, k_columns - 2> components_of(const Url& url)
{
    // The search and hash getters give "" for an empty query or fragment.
    auto prefixed = [](char prefix, std::optional<std::string_view> part) {
        std::string text;
        if (part && !part->empty()) {
            text += prefix;
            text.append(*part);
        }
        return text;
    };
    std::string protocol(url.scheme());
    protocol += ':';
    return { std::string(url.href()), protocol, std::string(url.username()), std::string(url.password()),
        std::string(url.host()), url.port() ? std::to_string(*url.port()) : "", std::string(url.path()),
        prefixed('?', url.query()), prefixed('#', url.fragment()) };
}

TEST(UrlDataset, EveryRowMatchesAda)
{
    bool table_ok = false;
    bool dataset_ok = false;
    const std::string table = read_file(k_dir + "/url-dataset-kasztp.ada.tsv", table_ok);
    std::string dataset = read_file(k_dir + "/url-dataset-kasztp.txt", dataset_ok);
    ASSERT_TRUE(table_ok && !table.empty()) << "cannot read " << k_dir << "/url-dataset-kasztp.ada.tsv";
    ASSERT_TRUE(dataset_ok && !dataset.empty()) << "cannot read " << k_dir << "/url-dataset-kasztp.txt";
    // The data set begins with a byte-order mark, which the table left out.
    if (dataset.rfind("\xEF\xBB\xBF", 0) == 0)
        dataset.erase(0, 3);
    std::vector<std::string_view> lines = split(dataset, '\n');

    size_t rows = 0;
    size_t mismatches = 0;
    std::string input;
    std::vector<std::string> expected(k_columns);
    for (std::string_view row : split(table, '\n')) {
        if (row.empty() || row.front() == '#')
            continue;
        ++rows;
        std::vector<std::string_view> fields = split(row, '\t');
        const bool failure = fields.size() == 3 && fields[2] == "FAIL";
        ASSERT_TRUE(failure || fields.size() == k_columns) << "row " << rows << " has " << fields.size() << " columns";
        const size_t line = std::stoul(std::string(fields[0]));
        ASSERT_EQ(line, rows) << "rows out of order";
        ASSERT_TRUE(unescape(fields[1], input)) << "row " << rows << ": bad escape";
        ASSERT_LE(line, lines.size());
        ASSERT_EQ(input, lines[line - 1]) << "row " << rows << " is not line " << line << " of the data set";

        auto url = Url::parse(input);
        if (failure) {
            if (url) {
                ++mismatches;
                ADD_FAILURE() << "line " << line << " [" << input << "]: ada fails, ours gives " << url->href();
            }
            continue;
        }
        if (!url) {
            ++mismatches;
            ADD_FAILURE() << "line " << line << " [" << input << "]: ours fails with " << url.error().message();
            continue;
        }
        const auto ours = components_of(*url);
        for (size_t column = 2; column < k_columns; ++column) {
            ASSERT_TRUE(unescape(fields[column], expected[column])) << "row " << rows << ": bad escape";
            if (ours[column - 2] != expected[column]) {
                ++mismatches;
                ADD_FAILURE() << "line " << line << " [" << input << "] " << k_column_names[column] << ": ours ["
                              << ours[column - 2] << "], ada [" << expected[column] << "]";
            }
        }
    }
    // Every line of the data set has its row; the last line has no line feed.
    EXPECT_EQ(rows, lines.size());
    EXPECT_EQ(rows, 48010u);
    EXPECT_EQ(mismatches, 0u);
}

} // namespace
