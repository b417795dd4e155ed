#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include "services/forwarding/assortments.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace ui::workspace {

// The dialog in which the operator groups a harvest object's products into
// assortments that end up in the same pile: new groups, products moved in
// from the not-grouped list, removed again, groups deleted, names edited.
// "Save" closes with the edited groups (in their order, empty ones
// included); "Cancel" or any other way of closing gives none. Nothing is
// stored here.
class AssortmentGroupingDialog : public QDialog {
  Q_OBJECT

 public:
  AssortmentGroupingDialog(std::vector<services::AssortmentGroup> groups,
                           std::vector<services::ObjectProduct> products, QWidget* parent = nullptr);
  ~AssortmentGroupingDialog() override;

  // Opens a dialog over `parent` and completes when it closes.
  static QCoro::Task<std::optional<std::vector<services::AssortmentGroup>>> edit(
      std::vector<services::AssortmentGroup> groups, std::vector<services::ObjectProduct> products,
      QWidget* parent);

  // ---- the edits, as the dialog's controls run them
  // A new group named "Group <count + 1>", with `product` in it when given.
  void newGroup(std::optional<services::ProductRef> product = std::nullopt);
  // Moves the product out of every group into group `group`.
  void moveTo(const services::ProductRef& product, int group);
  void removeProduct(int group, const services::ProductRef& product);
  void deleteGroup(int group);

  // What "Save" gives: names trimmed, else the first product's name.
  std::vector<services::AssortmentGroup> edited() const;
  const std::optional<std::vector<services::AssortmentGroup>>& result() const { return _result; }

  // ---- what is on screen
  int groupCount() const { return static_cast<int>(_groups.size()); }
  QLineEdit* nameField(int group) const;
  // The chip labels of a group, in the order its products joined it.
  QStringList chipLabels(int group) const;
  // The products in no group, in the object's product order.
  std::vector<services::ProductRef> ungrouped() const;
  // The entries of the "Add to group" menu of a not-grouped product.
  QStringList menuEntries() const;
  QPushButton* saveButton() const { return _save; }
  QPushButton* cancelButton() const { return _cancel; }
  QLabel* noProductsLabel() const { return _noProducts; }

 private:
  struct EditedGroup {
    std::string id;
    QPointer<QLineEdit> name;
    std::vector<services::ProductRef> products;
  };

  QString productName(const services::ProductRef& product) const;
  QString chipLabel(const services::ProductRef& product) const;
  QLineEdit* makeNameField(const QString& text);
  void rebuild();

  std::vector<EditedGroup> _groups;
  std::vector<EditedGroup> _deleted;
  std::vector<services::ObjectProduct> _products;
  std::optional<std::vector<services::AssortmentGroup>> _result;

  QWidget* _content = nullptr;
  QVBoxLayout* _column = nullptr;
  QLabel* _noProducts;
  QPushButton* _cancel;
  QPushButton* _save;
};

}  // namespace ui::workspace
