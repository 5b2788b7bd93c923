/*
 * Keeps the list of models a plug-in owns: a model joins one plug-in at most and is deleted with
 * it. Lookup normalises the requested slug first and gives NULL without a match.
 */
#include "Slug.hpp"

#include <plugin/Model.hpp>
#include <plugin/Plugin.hpp>
#include <standin/Assert.hpp>

namespace rack {
namespace plugin {

Plugin::~Plugin() {
    for (Model* model : models)
        delete model;
}

void Plugin::addModel(Model* model) {
    STANDIN_ASSERT(model);
    STANDIN_ASSERT(!model->plugin);
    model->plugin = this;
    models.push_back(model);
}

Model* Plugin::getModel(std::string slug) {
    slug = standin::normalizeSlug(slug);
    for (Model* model : models) {
        if (model->slug == slug)
            return model;
    }
    return NULL;
}

} // namespace plugin
} // namespace rack
