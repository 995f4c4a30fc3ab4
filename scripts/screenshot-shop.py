#!/usr/bin/env python3
"""Fills a small shop for the README's screenshots, through the backend's own interfaces.

    scripts/screenshot-shop.py URL PUBLISHABLE_KEY EMAIL PASSWORD SETTINGS_FILE

Signs in with the password (set beforehand with `zentu-backend user set-password`), creates a
business with a profile, GST templates, items with stock, customers, a supplier and invoices
(paid, part paid, due today, overdue), and writes the signed-in session into
SETTINGS_FILE (the program's preference file), where the program restores it at start.
"""

import json
import sys
import urllib.error
import urllib.request
from datetime import datetime, timedelta, timezone
from decimal import ROUND_HALF_UP, Decimal

URL, KEY, EMAIL, PASSWORD, SETTINGS_FILE = sys.argv[1:6]
PAISA = Decimal("0.01")


def paisa(amount):
    return amount.quantize(PAISA, rounding=ROUND_HALF_UP)


def call(method, path, body=None, token=None):
    request = urllib.request.Request(URL + path, method=method,
                                     data=None if body is None else json.dumps(body).encode())
    request.add_header("apikey", KEY)
    request.add_header("Content-Type", "application/json")
    request.add_header("Prefer", "return=representation")
    if token:
        request.add_header("Authorization", "Bearer " + token)
    try:
        with urllib.request.urlopen(request, timeout=30) as reply:
            text = reply.read().decode()
    except urllib.error.HTTPError as failure:
        sys.exit(f"{method} {path} failed: {failure.code} {failure.read().decode()[:500]}")
    return json.loads(text) if text else None


session = call("POST", "/auth/v1/token?grant_type=password", {"email": EMAIL, "password": PASSWORD})
token = session["access_token"]


def rpc(function, params):
    params = dict(params, p_business_id=business)
    return call("POST", "/rest/v1/rpc/" + function, params, token)


def insert(table, row):
    return call("POST", "/rest/v1/" + table, dict(row, business_id=business), token)[0]


business = call("POST", "/api/v1/app/businesses", {"name": "Sharma General Store"}, token)["business_id"]
call("PATCH", f"/rest/v1/business_profiles?business_id=eq.{business}", {
    "owner_name": "Ravi Sharma", "phone": "9876543210", "email": EMAIL,
    "address": "12 MG Road, Pune", "state": "Maharashtra", "gst_number": "27ABCDE1234F1Z5",
    "bank_name": "State Bank of India", "account_holder_name": "Sharma General Store",
    "account_number": "30012345678", "ifsc_code": "SBIN0001234", "upi_id": "sharmastore@upi",
}, token)

rates = {}
for rate in (5, 12, 18):
    half = Decimal(rate) / 2
    rates[rate] = insert("tax_rates", {"name": f"GST {rate}%", "tax_category": "gst", "total_rate": rate,
                                       "cgst_rate": float(half), "sgst_rate": float(half),
                                       "igst_rate": rate, "vat_rate": 0})["id"]
call("PATCH", f"/rest/v1/business_profiles?business_id=eq.{business}", {"tax_system_enabled": True}, token)

# name, unit, stock, purchase price, sell price (without tax), GST rate, low-stock alert
catalogue = [
    ("Basmati Rice 5 kg", "Bag", 40, "420", "520", 5, 10),
    ("Toor Dal 1 kg", "Packet", 60, "118", "145", 5, 15),
    ("Sunflower Oil 1 L", "Bottle", 8, "132", "165", 5, 10),
    ("Assam Tea 500 g", "Packet", 35, "190", "245", 5, 8),
    ("Detergent Powder 1 kg", "Packet", 50, "88", "115", 18, 10),
    ("Bath Soap (pack of 4)", "Pack", 4, "96", "130", 18, 6),
    ("Steel Water Bottle", "Piece", 20, "210", "299", 12, 5),
    ("Notebook A5 (pack of 6)", "Pack", 30, "150", "210", 12, 5),
]
items = {}
for name, unit, stock, cost, price, rate, alert in catalogue:
    answer = rpc("add_item_with_stock", {"p_item": {
        "name": name, "sku": "", "barcode_value": "", "category": "Grocery" if rate == 5 else "Household",
        "hsn_code": "", "purchase_price": float(cost), "sell_price": float(price), "stock": stock,
        "tax_rate_id": rates[rate], "unit_of_measure": unit, "image_url": None, "low_stock_alert": alert,
        "notes": "", "pricing_mode": "exclusive"}})
    items[name] = (answer["item_id"], unit, Decimal(price), rate)

customers = {}
for name, phone, credit_days in (("Anita Desai", "9822001122", 15), ("Kulkarni Caterers", "9890012345", 30),
                                 ("Joseph D'Souza", "9767003344", None), ("Meena Patil", "9850105566", 7)):
    customers[name] = insert("customers", {"name": name, "phone": phone, "address": "Pune",
                                           "state": "Maharashtra", "credit_due_days": credit_days})
supplier = insert("suppliers", {"name": "Pune Wholesale Traders", "phone": "9823007788",
                                "address": "Market Yard, Pune", "state": "Maharashtra"})


def line(name, quantity):
    item_id, unit, price, rate = items[name]
    total = paisa(price * quantity * (1 + Decimal(rate) / 100))
    return {"item_id": item_id, "item_name_snapshot": name, "sku_snapshot": "", "hsn_code_snapshot": "",
            "unit_of_measure_snapshot": unit, "tax_label_snapshot": f"GST {rate}%", "tax_category_snapshot": "gst",
            "tax_total_rate_snapshot": rate, "cgst_rate_snapshot": rate / 2, "sgst_rate_snapshot": rate / 2,
            "igst_rate_snapshot": 0, "vat_rate_snapshot": 0, "pricing_mode_snapshot": "exclusive",
            "sell_price_snapshot": float(price), "quantity": quantity, "line_total": float(total)}


def invoice(customer, lines, mode="cash", due=None, paid="0"):
    # Tax is rounded to the paisa once per rate, as the invoice editor and the database do.
    grand, taxes = Decimal(0), {}
    for entry in lines:
        total = Decimal(str(entry["line_total"]))
        rate = Decimal(entry["tax_total_rate_snapshot"])
        grand += total
        taxes[rate] = taxes.get(rate, Decimal(0)) + total / (1 + rate / 100) * rate / 100
    tax = sum(paisa(amount) for amount in taxes.values())
    row = customers[customer]
    header = {"customer_id": row["id"], "customer_name": row["name"], "customer_phone": row["phone"],
              "customer_address": row["address"], "customer_state": row["state"], "customer_tax_id": "",
              "due_date": due, "payment_mode": mode, "invoice_type": "gst_invoice",
              "subtotal": float(grand - tax), "tax_amount": float(tax), "grand_total": float(grand)}
    if mode == "credit":
        header.update(initial_paid_amount=float(paid), initial_payment_mode="cash")
    rpc("create_invoice", {"p_invoice": header, "p_lines": lines})


# Due dates are India days, as the app reads them.
today = datetime.now(timezone(timedelta(hours=5, minutes=30))).date()
invoice("Anita Desai", [line("Basmati Rice 5 kg", 2), line("Toor Dal 1 kg", 3), line("Assam Tea 500 g", 1)])
invoice("Joseph D'Souza", [line("Steel Water Bottle", 2), line("Notebook A5 (pack of 6)", 1)], mode="bank")
invoice("Kulkarni Caterers", [line("Basmati Rice 5 kg", 6), line("Sunflower Oil 1 L", 4), line("Toor Dal 1 kg", 10)],
        mode="credit", due=(today + timedelta(days=30)).isoformat(), paid="2000")
invoice("Meena Patil", [line("Detergent Powder 1 kg", 2), line("Bath Soap (pack of 4)", 2)],
        mode="credit", due=today.isoformat())
invoice("Kulkarni Caterers", [line("Assam Tea 500 g", 4), line("Sunflower Oil 1 L", 2)],
        mode="credit", due=(today - timedelta(days=5)).isoformat())
invoice("Anita Desai", [line("Toor Dal 1 kg", 2), line("Detergent Powder 1 kg", 1)], mode="cash")

# The program restores this session at start: QSettings' INI form, the value quoted and escaped.
value = json.dumps(session, separators=(",", ":")).replace("\\", "\\\\").replace('"', '\\"')
host = URL.split("://", 1)[1].split("/", 1)[0].split(":", 1)[0]
with open(SETTINGS_FILE, "w", encoding="utf-8") as settings:
    settings.write(f'[General]\nsb-{host.split(".", 1)[0]}-auth-token="{value}"\n')
print(f"Seeded {len(items)} items, {len(customers)} customers and 6 invoices for {EMAIL}")
