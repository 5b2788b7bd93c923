#include <plugin/Model.hpp>
#include <plugin/Plugin.hpp>

namespace rack {
namespace plugin {

Plugin::~Plugin() {
    for (Model* model : models)
        delete model;
}

void Plugin::addModel(Model* model) {
    // A model already offered by a plug-in stays there: two owners would delete it twice.
    if (!model || model->plugin)
        return;
    model->plugin = this;
    models.push_back(model);
}

Model* Plugin::getModel(const std::string& slug) {
    for (Model* model : models) {
        if (model->slug == slug)
            return model;
    }
    return NULL;
}

} // namespace plugin
} // namespace rack
