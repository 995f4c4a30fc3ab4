-- What a function that moves money or stock answered to an attempt its client named, so that
-- the same attempt sent again (its answer lost on the way back) is answered alike and moves
-- nothing more (domains/22_attempts.sql). Invoices, their payments, purchase bills and expenses
-- keep their attempt on their own row; the other calls that move money or stock, and new items,
-- quotations and orders, keep it here.
-- Only the functions' owner reads and writes it: the schema is not served and not granted.
CREATE SCHEMA zentu_attempts;
REVOKE ALL ON SCHEMA zentu_attempts FROM PUBLIC;

CREATE TABLE zentu_attempts.answers (
  business_id uuid NOT NULL REFERENCES public.businesses (id) ON DELETE CASCADE,
  request_id uuid NOT NULL,
  user_id uuid NOT NULL,
  function_name text NOT NULL,
  answer jsonb NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (business_id, request_id)
);

-- The functions that take the attempt as a new last argument.
DROP FUNCTION IF EXISTS public.create_account_manual_entry(text, text, numeric, text, uuid);
DROP FUNCTION IF EXISTS public.transfer_between_accounts(text, text, numeric, text, uuid);
DROP FUNCTION IF EXISTS public.add_item_with_stock(jsonb, uuid);
DROP FUNCTION IF EXISTS public.adjust_item_stock_secure(bigint, numeric, numeric, text, text, uuid);
DROP FUNCTION IF EXISTS public.create_quotation(jsonb, jsonb, text, uuid);
DROP FUNCTION IF EXISTS public.create_order(jsonb, jsonb, uuid);
DROP FUNCTION IF EXISTS public.pay_purchase_bill(bigint, numeric, text, text, uuid);
DROP FUNCTION IF EXISTS public.give_udhar(text, numeric, text, text, uuid);
DROP FUNCTION IF EXISTS public.take_udhar(text, numeric, text, text, uuid);
DROP FUNCTION IF EXISTS public.repay_udhar(bigint, numeric, text, text, uuid);
DROP FUNCTION IF EXISTS public.receive_udhar_payment(bigint, numeric, text, text, uuid);
