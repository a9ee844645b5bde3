// The editors' descriptions of the frei0r filter against the filter itself:
// every parameter they name is one the filter has, of its type, scaled by
// the extent the filter takes it as a fraction of, with defaults the filter
// reports and choices it accepts. The editors themselves are not needed.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <frei0r.h>
}

#include "frei0r/rate_text.h"

namespace {

struct Param {
    int type = -1;
    bool vertical = false;    ///< a fraction of the height, else of the width
    std::string defaultText;  ///< strings only
};

// The parameters as a host reads them from the filter.
std::map<std::string, Param> FilterParams()
{
    f0r_plugin_info_t info = {};
    f0r_get_plugin_info(&info);
    f0r_instance_t s = f0r_construct(64, 48);
    std::map<std::string, Param> params;
    for (int i = 0; i < info.num_params; ++i) {
        f0r_param_info_t p = {};
        f0r_get_param_info(&p, i);
        Param &param = params[p.name];
        param.type = p.type;
        param.vertical = std::string(p.explanation).find("height") != std::string::npos;
        if (p.type == F0R_PARAM_STRING && s != nullptr) {
            f0r_param_string v = nullptr;
            f0r_get_param_value(s, &v, i);
            param.defaultText = v != nullptr ? v : "(none)";
        }
    }
    f0r_destruct(s);
    return params;
}

std::string Read(const std::string &relative)
{
    std::ifstream in(DRAVEL_SOURCE_DIR "/" + relative, std::ios::binary);
    EXPECT_TRUE(in.good()) << relative;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Matches(const std::string &text, const std::string &pattern)
{
    std::vector<std::string> found;
    const std::regex re(pattern);
    for (auto m = std::sregex_iterator(text.begin(), text.end(), re); m != std::sregex_iterator(); ++m)
        found.push_back((*m)[1]);
    return found;
}

// Each choice of a frame rate is one the filter reads, and its label says
// the rate it gives.
void ExpectRatesMatchLabels(const std::vector<std::string> &rates, const std::vector<std::string> &labels)
{
    ASSERT_FALSE(rates.empty());
    ASSERT_EQ(rates.size(), labels.size());
    for (size_t i = 0; i < rates.size(); ++i) {
        double rate = 0;
        EXPECT_TRUE(dravel_frei0r::ParseRate(rates[i], &rate)) << rates[i];
        EXPECT_NEAR(rate, std::atof(labels[i].c_str()), 0.005) << rates[i] << " shown as " << labels[i];
    }
}

TEST(Frei0rDescriptions, KdenliveNamesEveryParameterOnceWithItsTypeAndScale)
{
    const std::map<std::string, Param> params = FilterParams();
    const std::string xml = Read("frei0r/kdenlive/frei0r_dravel.xml");
    EXPECT_NE(xml.find("<effect tag=\"frei0r.dravel\" id=\"frei0r.dravel\">"), std::string::npos);
    const std::regex element("<parameter\\s([^>]*)>([\\s\\S]*?)</parameter>");
    const std::regex attribute("(\\w+)=\"([^\"]*)\"");
    std::set<std::string> seen;
    for (auto e = std::sregex_iterator(xml.begin(), xml.end(), element); e != std::sregex_iterator(); ++e) {
        std::map<std::string, std::string> a;
        const std::string attributes = (*e)[1];
        for (auto m = std::sregex_iterator(attributes.begin(), attributes.end(), attribute);
             m != std::sregex_iterator(); ++m)
            a[(*m)[1]] = (*m)[2];
        SCOPED_TRACE(a["name"]);
        const auto p = params.find(a["name"]);
        ASSERT_NE(p, params.end());
        EXPECT_TRUE(seen.insert(a["name"]).second) << "named twice";
        // Kdenlive leaves out a string parameter without a default.
        ASSERT_EQ(a.count("default"), 1u);
        if (p->second.type == F0R_PARAM_DOUBLE) {
            // Shown in pixels, kept as the fraction of the extent the filter expects.
            const std::string extent = p->second.vertical ? "%height" : "%width";
            EXPECT_EQ(a["type"], "animated");
            EXPECT_EQ(a["factor"], extent);
            EXPECT_EQ(a["max"], extent);
            EXPECT_EQ(a["min"], "0");
            const double pixels = std::atof(a["default"].c_str());
            EXPECT_TRUE(pixels >= 0 && pixels <= 1) << "not a fraction in [0, 1] at every size";
        } else {
            ASSERT_EQ(p->second.type, F0R_PARAM_STRING);
            EXPECT_EQ(a["default"], p->second.defaultText);
            if (a["type"] == "list") {
                ASSERT_EQ(a["name"], "rate");
                const std::vector<std::string> shown =
                    Matches((*e)[2].str(), "<paramlistdisplay>([^<]*)</paramlistdisplay>");
                ASSERT_EQ(shown.size(), 1u);
                ExpectRatesMatchLabels(Matches(a["paramlist"], "([^;]+)"), Matches(shown[0], "([^,]+)"));
            } else {
                EXPECT_EQ(a["type"], "url");
            }
        }
    }
    EXPECT_EQ(seen.size(), params.size()) << "a parameter the editor would not show";
}

TEST(Frei0rDescriptions, ShotcutPropertiesAreTheFiltersParameters)
{
    const std::map<std::string, Param> params = FilterParams();
    const std::string meta = Read("frei0r/shotcut/meta_dravel.qml");
    const std::string ui = Read("frei0r/shotcut/ui_dravel.qml");
    EXPECT_EQ(Matches(meta, "mlt_service: '([^']*)'"), std::vector<std::string>{"frei0r.dravel"});
    EXPECT_EQ(Matches(meta, "qml: '([^']*)'"), std::vector<std::string>{"ui_dravel.qml"});

    // What the keyframes and their curves animate: the margins, as fractions.
    std::vector<std::string> animated = Matches(meta, "property: '([^']*)'");
    for (const std::vector<std::string> &list : {Matches(meta, "simpleProperties: \\[([^\\]]*)\\]"),
                                    Matches(ui, "keyframableParameters: \\[([^\\]]*)\\]")}) {
        ASSERT_EQ(list.size(), 1u);
        for (const std::string &name : Matches(list[0], "'([^']*)'"))
            animated.push_back(name);
    }
    EXPECT_EQ(animated.size(), 12u);
    for (const std::string &name : animated) {
        SCOPED_TRACE(name);
        ASSERT_EQ(params.count(name), 1u);
        EXPECT_EQ(params.at(name).type, F0R_PARAM_DOUBLE);
    }
    EXPECT_EQ(Matches(meta, "minimum: (\\S+)"), std::vector<std::string>(4, "0"));
    EXPECT_EQ(Matches(meta, "maximum: (\\S+)"), std::vector<std::string>(4, "1"));

    // The panel shows each margin in pixels of the extent it is a fraction of.
    const std::regex margin("property: '(\\w+)', label: [^}]*vertical: (true|false)");
    int margins = 0;
    for (auto m = std::sregex_iterator(ui.begin(), ui.end(), margin); m != std::sregex_iterator(); ++m, ++margins) {
        SCOPED_TRACE((*m)[1].str());
        ASSERT_EQ(params.count((*m)[1]), 1u);
        EXPECT_EQ((*m)[2] == "true", params.at((*m)[1]).vertical);
    }
    EXPECT_EQ(margins, 4);

    // The strings it sets on a new filter are the filter's own defaults.
    const std::regex literal("filter\\.set\\('(\\w+)', '([^']*)'\\)");
    int literals = 0;
    for (auto m = std::sregex_iterator(ui.begin(), ui.end(), literal); m != std::sregex_iterator(); ++m, ++literals) {
        SCOPED_TRACE((*m)[1].str());
        ASSERT_EQ(params.count((*m)[1]), 1u);
        EXPECT_EQ(params.at((*m)[1]).type, F0R_PARAM_STRING);
    }
    EXPECT_GE(literals, 2);
    for (const auto &p : params) {
        if (p.second.type == F0R_PARAM_STRING) {
            SCOPED_TRACE(p.first);
            EXPECT_NE(ui.find("filter.set('" + p.first + "', '" + p.second.defaultText + "')"), std::string::npos);
        }
    }
    const std::vector<std::string> rates = Matches(ui, "property var rates: \\[([^\\]]*)\\]");
    const std::vector<std::string> labels = Matches(ui, "id: rateCombo\\s+model: \\[([^\\]]*)\\]");
    ASSERT_EQ(rates.size(), 1u);
    ASSERT_EQ(labels.size(), 1u);
    ExpectRatesMatchLabels(Matches(rates[0], "'([^']*)'"), Matches(labels[0], "'([^']*)'"));
}

}  // namespace
